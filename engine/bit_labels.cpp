#include "engine/bit_labels.h"

#include <algorithm>

#include "quarnelflux/scheme_traits.h"

namespace qfengine {
namespace {

constexpr int32_t MAX_LABEL_BITS = 63;

}  // namespace

uint64_t grayCode(uint64_t value) {
  return value ^ (value >> 1);
}

std::optional<uint64_t> bitLabel(const SymbolAlphabet& alphabet, uint64_t index) {
  const int32_t k = alphabet.bits;
  if (!alphabet.bitInput || k < 1 || k > MAX_LABEL_BITS || index >= (uint64_t{1} << k)) {
    return std::nullopt;
  }
  const SchemeTraits& scheme = schemeTraits(alphabet.scheme);
  // A table of fixed points (OQPSK) takes no ordering.
  if (!alphabet.grayOrdering || scheme.fixedPoints > 0) return index;
  if (!scheme.grayPerAxis) return grayCode(index);
  // Per axis (QAM): the upper bits name the column, the lower ones the row; odd k gives the
  // column the extra bit.
  const int32_t rowBits = k / 2;
  const uint64_t rowMask = (uint64_t{1} << rowBits) - 1;
  const uint64_t column = index >> rowBits;
  const uint64_t row = index & rowMask;
  return (grayCode(column) << rowBits) | grayCode(row);
}

std::string bitString(uint64_t label, int32_t bits) {
  std::string text;
  const auto width = static_cast<size_t>(std::max(bits, 0));
  for (size_t b = 0; b < width; ++b) text.push_back(labelBit(label, width, b) != 0 ? '1' : '0');
  return text;
}

}  // namespace qfengine
