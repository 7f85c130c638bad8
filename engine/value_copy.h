// Copying a step's values inline. A one-symbol step moves a few dozen doubles, for which the
// call into the C library's memmove costs more than the copy; large steps take memmove still.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

namespace qfengine {

// Copies from.size() values to `to`; the two do not overlap.
inline void copyValues(std::span<const double> from, double* to) {
  constexpr size_t INLINE_VALUES = 64;
  constexpr size_t CHUNK = 4;  // one 32-byte move
  const size_t count = from.size();
  if (count > INLINE_VALUES) {
    std::memcpy(to, from.data(), count * sizeof(double));
    return;
  }
  size_t i = 0;
  for (; i + CHUNK <= count; i += CHUNK) {
    std::memcpy(to + i, from.data() + i, CHUNK * sizeof(double));
  }
  for (; i < count; ++i) to[i] = from[i];
}

}  // namespace qfengine
