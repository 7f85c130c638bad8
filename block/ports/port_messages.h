// Messages that more than one port callback stores, so that each stores the very same text.
#pragma once

inline constexpr const char* WIDTH_PROPAGATION_FAILED = "Port width propagation failed.";
inline constexpr const char* OUTPUT_TOO_WIDE =
    "The output width would exceed the largest supported port width.";
inline constexpr const char* INPUT_TOO_WIDE =
    "The input width would exceed the largest supported port width.";
