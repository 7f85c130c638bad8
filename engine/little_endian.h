// Words in little-endian byte order, the order of every binary sample format qfmod writes,
// whatever the host's own; and in big-endian order, for the recordings that hold it.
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

// The word with its bytes in the other order.
template <typename Word>
Word swappedBytes(Word word) {
  Word swapped = 0;
  for (size_t i = 0; i < sizeof(Word); ++i) {
    swapped = static_cast<Word>((swapped << 8) | ((word >> (8 * i)) & 0xff));
  }
  return swapped;
}

// The word with its bytes swapped on a big-endian host; itself on a little-endian one. Its
// own inverse.
template <typename Word>
Word littleEndian(Word word) {
  if constexpr (std::endian::native == std::endian::big) return swappedBytes(word);
  return word;
}

// The same for big-endian words, which some recordings of other tools hold.
template <typename Word>
Word bigEndian(Word word) {
  if constexpr (std::endian::native == std::endian::little) return swappedBytes(word);
  return word;
}

}  // namespace qfengine
