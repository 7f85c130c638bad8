// Whether two buffers share a byte: a fast path that writes while it still reads, or that
// reads a value once where the plain path reads it for every copy, is only the same as the
// plain path when what it writes is nothing it reads.
#pragma once

#include <cstdint>

struct ByteRange {
  const void* start;
  int64_t bytes;
};

inline bool overlaps(ByteRange a, ByteRange b) {
  if (a.start == nullptr || b.start == nullptr || a.bytes <= 0 || b.bytes <= 0) return false;
  const auto x = reinterpret_cast<uintptr_t>(a.start);
  const auto y = reinterpret_cast<uintptr_t>(b.start);
  return x < y + static_cast<uintptr_t>(b.bytes) && y < x + static_cast<uintptr_t>(a.bytes);
}
