// Gray ordering: a bit label names the table index whose Gray code it is. Labels are
// decoded (label to index), never encoded; the first bit read is the most significant.
#pragma once

#include <cstdint>

// The number b of `bits` bits whose Gray code b ^ (b >> 1) is `label`.
uint32_t grayDecode(uint32_t label, int32_t bits);

// The table index that a k-bit label names for the scheme with M points. QAM decodes the
// in-phase part (upper bits, the grid column) and the quadrature part (lower bits, the
// row) separately, so that neighbours along either axis differ in one bit; every other
// scheme decodes the k bits as one value.
uint32_t grayLabelToIndex(uint32_t label, int32_t scheme, int32_t m, int32_t k);
