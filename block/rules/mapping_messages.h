// The messages the symbol mapper stores, shared by every path that maps symbols so that each
// stores the very same text.
#pragma once

inline constexpr const char* NOT_BINARY = "Input must be binary.";
inline constexpr const char* NOT_AN_INDEX = "Input must be an integer in the range of 0 to M-1.";
inline constexpr const char* NOT_AN_OQPSK_INDEX =
    "Input must be an integer in the range of 0 to 3.";
inline constexpr const char* INVALID_INPUT_TYPE = "Invalid input type.";
inline constexpr const char* INVALID_SCHEME = "Invalid modulation scheme.";
// Only reachable when the table was declared for fewer points than an index names: M grown
// during a run, or OQPSK (four points) with M below 4.
inline constexpr const char* OUTSIDE_TABLE = "Symbol index is outside the constellation table.";
