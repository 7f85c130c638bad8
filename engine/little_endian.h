// Words in little-endian byte order, the order of every binary sample format, whatever the
// host's own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qfengine {

// The unsigned integer of `bytes` bytes: the word that holds a part of that size.
template <size_t bytes>
using UnsignedOfSize = std::conditional_t<
    bytes == 1, uint8_t,
    std::conditional_t<bytes == 2, uint16_t, std::conditional_t<bytes == 4, uint32_t, uint64_t>>>;

// The word with its bytes swapped on a big-endian host; itself on a little-endian one. Its
// own inverse.
template <typename Word>
Word littleEndian(Word word) {
  if constexpr (std::endian::native == std::endian::big) {
    Word swapped = 0;
    for (size_t i = 0; i < sizeof(Word); ++i) {
      swapped = static_cast<Word>((swapped << 8) | ((word >> (8 * i)) & 0xff));
    }
    return swapped;
  }
  return word;
}

}  // namespace qfengine
