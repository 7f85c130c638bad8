// Gray labels decoded to table indexes, by axis for QAM and over all k bits otherwise.
#include "block/mapping/gray_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quarnelflux/dialog_params.h"

namespace {

// Checks the label decoding at two levels: grayDecode as the inverse of the binary-reflected Gray
// code, and grayLabelToIndex against written-out tables for each scheme. The helper lists the
// index of each label from 0 to m - 1, so a whole table is compared at once.
std::vector<uint32_t> indexesOfLabels(int32_t scheme, int32_t m, int32_t k) {
  std::vector<uint32_t> indexes;
  for (uint32_t label = 0; label < static_cast<uint32_t>(m); ++label) {
    indexes.push_back(grayLabelToIndex(label, scheme, m, k));
  }
  return indexes;
}

TEST(GrayDecode, InvertsTheGrayCodeForEveryWidth) {
  std::mt19937 random(7);
  for (int32_t bits = 1; bits <= 31; ++bits) {
    const uint32_t mask = (1u << bits) - 1u;
    for (int trial = 0; trial < 200; ++trial) {
      const uint32_t index = static_cast<uint32_t>(random()) & mask;
      // The argument is the Gray code of index: 5 (101) gives 101 ^ 010 = 111, and decoding 7 must
      // return 5.
      EXPECT_EQ(grayDecode(index ^ (index >> 1), bits), index) << bits << " bits";
    }
  }
}

TEST(GrayLabelToIndex, DecodesPskAndTheOtherSchemesOverAllBits) {
  const std::vector<uint32_t> eightPsk = {0, 1, 3, 2, 7, 6, 4, 5};
  EXPECT_EQ(indexesOfLabels(SCHEME_PSK, 8, 3), eightPsk);
  for (int32_t scheme : {SCHEME_DPSK, SCHEME_PAM, SCHEME_GENERAL}) {
    EXPECT_EQ(indexesOfLabels(scheme, 8, 3), eightPsk) << "scheme " << scheme;
  }
}

TEST(GrayLabelToIndex, DecodesQamByAxis) {
  // The upper and lower bit pairs decode separately: label 14 (11 10) becomes 10 11, which is 11.
  EXPECT_EQ(indexesOfLabels(SCHEME_QAM, 16, 4),
            (std::vector<uint32_t>{0, 1, 3, 2, 4, 5, 7, 6, 12, 13, 15, 14, 8, 9, 11, 10}));
  // Odd k: the single quadrature bit of 8-QAM is left as it is.
  EXPECT_EQ(indexesOfLabels(SCHEME_QAM, 8, 3), (std::vector<uint32_t>{0, 1, 2, 3, 6, 7, 4, 5}));
  // With five bits the upper three form one axis and the lower two the other: label 16 (100 00)
  // becomes 111 00, which is 28.
  EXPECT_EQ(
      indexesOfLabels(SCHEME_QAM, 32, 5),
      (std::vector<uint32_t>{0,  1,  3,  2,  4,  5,  7,  6,  12, 13, 15, 14, 8,  9,  11, 10,
                             28, 29, 31, 30, 24, 25, 27, 26, 16, 17, 19, 18, 20, 21, 23, 22}));
  EXPECT_EQ(indexesOfLabels(SCHEME_QAM, 2, 1), (std::vector<uint32_t>{0, 1}));
}

}  // namespace
