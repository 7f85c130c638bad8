// Gray ordering: a bit label names the table index whose Gray code it is. Labels are
// decoded (label to index), never encoded; the first bit read is the most significant.
//
// Inline: the mapper decodes a label for every symbol, one at each sample-based input hit.
#pragma once

#include <cstdint>

#include "quarnelflux/scheme_traits.h"

// The number b of `bits` bits whose Gray code b ^ (b >> 1) is `label`.
inline uint32_t grayDecode(uint32_t label, int32_t bits) {
  // XOR-ing in ever larger shifts folds every higher bit into each bit: a prefix XOR.
  for (int32_t shift = 1; shift < bits && shift < 32; shift *= 2) label ^= label >> shift;
  return label;
}

// The table index that a k-bit label names for the scheme with M points. A grid decoded per
// axis (QAM) decodes the in-phase part (upper bits, the grid column) and the quadrature part
// (lower bits, the row) separately, so that neighbours along either axis differ in one bit;
// every other scheme decodes the k bits as one value.
inline uint32_t grayLabelToIndex(uint32_t label, bool perAxis, int32_t m, int32_t k) {
  if (!perAxis) return grayDecode(label, k);
  const uint32_t last = m > 0 ? static_cast<uint32_t>(m - 1) : 0u;
  // Odd k gives the in-phase part the extra bit: hi column bits over lo row bits.
  const int32_t hi = (k + 1) / 2;
  const int32_t lo = k / 2;
  const uint32_t column = grayDecode(label >> lo, hi);
  const uint32_t row = grayDecode(label & (last >> hi), lo);
  return (column << lo) + row;
}

// The same for a scheme code, by its traits.
inline uint32_t grayLabelToIndex(uint32_t label, int32_t scheme, int32_t m, int32_t k) {
  return grayLabelToIndex(label, schemeTraits(scheme).grayPerAxis, m, k);
}
