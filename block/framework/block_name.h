// The name under which the block is registered.
#pragma once

inline constexpr const char* BLOCK_NAME = "quarnelflux";
