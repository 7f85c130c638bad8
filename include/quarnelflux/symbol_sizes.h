// The sizes derived from the dialog parameters, as pure functions of the values read: M, the
// points of the table; k, the bits of one symbol; S, the symbols of one frame; and the input
// values one symbol takes. The block derives them afresh in every callback; the engine and
// the front ends call the same functions on the parameters they hand over.
#pragma once

#include <bit>
#include <cstdint>

#include "quarnelflux/dialog_params.h"

// M: for the general constellation the element count of its real parts, otherwise the M-ary
// number truncated. The two are given as readers (callables returning int32_t), and only the
// one the scheme needs is called: at run time every parameter read is a call into the host.
template <typename MAryReader, typename RealPartsReader>
constexpr int32_t constellationSize(int32_t scheme, MAryReader mAry, RealPartsReader realParts) {
  return scheme == SCHEME_GENERAL ? realParts() : mAry();
}

// k = e - 1 where M = f * 2^e, 0.5 <= f < 1 (floor(log2 M) for M >= 1); 0 for M < 1.
constexpr int32_t bitsPerSymbol(int32_t m) {
  return m < 1 ? 0 : static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(m))) - 1;
}

// The input values one symbol takes: one integer index, or k bits.
constexpr int32_t valuesPerSymbol(int32_t inputTypeCode, int32_t k) {
  return inputTypeCode == INPUT_INTEGER ? 1 : k;
}

// S: the input width for integer input, else the width divided by k (0 when k is 0 or the
// width is not yet known, that is negative).
constexpr int32_t symbolsPerFrame(int32_t width, int32_t inputTypeCode, int32_t k) {
  if (width < 0) return 0;
  if (inputTypeCode == INPUT_INTEGER) return width;
  return k > 0 ? width / k : 0;
}
