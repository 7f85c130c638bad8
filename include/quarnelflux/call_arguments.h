// Where the entry's argument lists keep what both call modes read.
#pragma once

// A direct call's engine record, as element 1 of the left-hand list (the count is negative).
inline constexpr int RECORD_LEFT_HAND = 1;

// The flag code of either call mode.
inline constexpr int FLAG_ARGUMENT = 3;
// A sizes query's engine record address, as [address; BLOCK_RECORD_VERSION].
inline constexpr int RECORD_ARGUMENT = 1;
// A sizes query without an engine record: the dialog parameters from here on.
inline constexpr int FIRST_PARAM_ARGUMENT = 4;
// Right-hand arguments a sizes query needs: up to and including the flag.
inline constexpr int MIN_QUERY_ARGUMENTS = FLAG_ARGUMENT + 1;
