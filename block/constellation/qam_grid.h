// Where point i of a rectangular M-QAM lies, as odd integer levels on the two axes.
#pragma once

#include <cstdint>

struct QamLevels {
  int32_t inPhase;     // a: the point's real part is a * d / 2
  int32_t quadrature;  // b: the point's imaginary part is b * d / 2
};

// k even: the sqrt(M) x sqrt(M) square, index 0 at the top-left corner, consecutive indexes
// down a column and then on to the next column. k odd: the 2^((k+1)/2) x 2^((k-1)/2)
// rectangle in the same order; from M = 32 on its outer column groups are folded onto the
// top and bottom, which makes the cross. k is floor(log2 M); every shift stays within 0..15
// for any positive int32 M, and every level within +-2^17.
QamLevels qamLevels(int32_t index, int32_t m, int32_t k);
