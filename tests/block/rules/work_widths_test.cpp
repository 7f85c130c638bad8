// mdlSetWorkWidths: the seven vectors, their widths, types and complex flags.
#include <gtest/gtest.h>

#include <string>

#include "block/rules/work_widths.h"
#include "quarnelflux/scheme_traits.h"
#include "support/test_block.h"

namespace qftest {
namespace {

// A work vector's declaration as plain values. The name is held as a string so that == compares
// its text and not a pointer.
struct Shape {
  std::string name;
  int32_t width;
  int32_t dataTypeId;
  int32_t complex;
  bool operator==(const Shape&) const = default;
};

// Lets GoogleTest print the vectors readably when two lists differ.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << s.name << " " << s.width << " type " << s.dataTypeId << " complex " << s.complex;
}

// Follows the block's own count, so a missing or surplus vector makes the lists differ in length.
// A null name is replaced because a std::string must not be built from a null pointer.
std::vector<Shape> declaredShapes(TestBlock& block) {
  std::vector<Shape> shapes;
  for (int i = 0; i < block->numWorkVectors; ++i) {
    const WorkVectorRecord& v = block->workVectors[i];
    shapes.push_back({v.name != nullptr ? v.name : "(none)", v.width, v.dataTypeId, v.complex});
  }
  return shapes;
}

// Only three widths and one flag vary: the constellation follows M, both symbol vectors follow S,
// and the table is complex or real by scheme. The order of the rows is part of the expectation.
std::vector<Shape> expectedShapes(int32_t m, int32_t complexTable, int32_t symbols) {
  return {{"constellation", m, TYPE_DOUBLE, complexTable},
          {"symbolReady", 1, TYPE_BOOLEAN, 0},
          {"symbols", symbols, TYPE_DOUBLE, 1},
          {"delayedSymbols", symbols, TYPE_DOUBLE, 1},
          {"dpskPhase", 1, TYPE_DOUBLE, 0},
          {"sampleCounter", 1, TYPE_INT32, 0},
          {"symbolCounter", 1, TYPE_INT32, 0}};
}

TEST(WorkWidths, DeclaresTheSevenVectorsForEachScheme) {
  // With bit input S is the width divided by k: PSK with M = 8 has k = 3 and 12 / 3 = 4; five
  // general points have k = 2 and 6 / 2 = 3. With integer input S is the width itself, 10 for the
  // QAM row.
  const struct {
    const char* name;
    int scheme;
    double mAry;
    int input;
    int32_t width;
    int32_t expectedM;
    int32_t complexTable;
    int32_t expectedS;
  } cases[] = {
      {"QAM, integer input", SCHEME_QAM, 16, INPUT_INTEGER, 10, 16, 1, 10},
      {"PSK, 3 bits per symbol", SCHEME_PSK, 8, INPUT_BIT, 12, 8, 1, 4},
      {"DPSK holds real increments", SCHEME_DPSK, 4, INPUT_BIT, 4, 4, 0, 2},
      {"PAM holds real amplitudes", SCHEME_PAM, 4, INPUT_INTEGER, 3, 4, 0, 3},
      {"general, 5 points, M-ary ignored", SCHEME_GENERAL, 8, INPUT_BIT, 6, 5, 1, 3},
      {"OQPSK, sample-based bits", SCHEME_OQPSK, 4, INPUT_BIT, 2, 4, 1, 1},
      // The widths follow M also when OQPSK's four points disagree with it.
      {"OQPSK with M = 8", SCHEME_OQPSK, 8, INPUT_BIT, 6, 8, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestBlock block;
    block.setParam(PARAM_MOD_SCHEME, Param(c.scheme));
    block.setParam(PARAM_M_ARY, c.mAry);
    block.setParam(PARAM_INPUT_TYPE, Param(c.input));
    // Set for every scheme, so the other rows also show that these five points do not affect their
    // M.
    block.setParam(PARAM_CONST_REAL, Param({1, 2, 3, 4, 5}));
    block.setParam(PARAM_CONST_IMAG, Param({0, 0, 0, 0, 0}));
    block.setInputDims({c.width});
    // Stops here on failure, before the declared vectors are read.
    ASSERT_TRUE(block.declareWorkVectors());
    EXPECT_EQ(declaredShapes(block), expectedShapes(c.expectedM, c.complexTable, c.expectedS));
  }
}

// k = 0 for a one-point constellation: no division, no symbols.
TEST(WorkWidths, GivesNoSymbolsForAOnePointConstellationWithBitInput) {
  TestBlock block;
  block.setParam(PARAM_MOD_SCHEME, Param(SCHEME_GENERAL));
  block.setParam(PARAM_CONST_REAL, Param(1.0));
  block.setParam(PARAM_CONST_IMAG, Param(0.0));
  block.setInputDims({4});
  ASSERT_TRUE(block.declareWorkVectors());
  // The symbol vectors are still declared, with width 0, and the table counts as complex although
  // its imaginary part is 0.
  EXPECT_EQ(declaredShapes(block), expectedShapes(1, 1, 0));
}

// Tries code 0 and the code just past LAST_SCHEME. The refusal must come before any vector is
// requested, so pointer and count stay as they were.
TEST(WorkWidths, RefusesAnUnknownSchemeAndDeclaresNothing) {
  for (double scheme : {0.0, LAST_SCHEME + 1.0}) {
    TestBlock block;
    block.setParam(PARAM_MOD_SCHEME, scheme);
    block.setInputDims({4});
    EXPECT_FALSE(block.declareWorkVectors());
    EXPECT_STREQ(block.error(), "Invalid modulation scheme.");
    EXPECT_EQ(block->workVectors, nullptr);
    EXPECT_EQ(block->numWorkVectors, 0);
  }
}

// Reports failure and leaves the record untouched.
int refuse(BlockRecord*, int32_t) {
  return 0;
}

// An engine that offers three records where seven were asked for.
WorkVectorRecord threeRecords[3];
// Returns 1 for success although it falls short, so the return value alone cannot tell the caller
// that seven records are there.
int offerThree(BlockRecord* record, int32_t) {
  record->workVectors = threeRecords;
  record->numWorkVectors = 3;
  return 1;
}

TEST(WorkWidths, StopsSilentlyWhenTheEngineDoesNotProvideTheVectors) {
  // The cast gives both list elements one type; a bare nullptr beside &refuse would leave the
  // list's type undeducible.
  for (WorkVectorCountEntry entry : {static_cast<WorkVectorCountEntry>(nullptr), &refuse}) {
    TestBlock block;
    block.setInputDims({4});
    block->setNumWorkVectors = entry;
    mdlSetWorkWidths(block.record());
    EXPECT_EQ(block.error(), nullptr);
    EXPECT_EQ(block->workVectors, nullptr);
  }

  TestBlock block;
  block.setInputDims({4});
  block->setNumWorkVectors = offerThree;
  mdlSetWorkWidths(block.record());
  EXPECT_EQ(block.error(), nullptr);
  // The array has static storage and starts zeroed, so a name that is still null shows that none
  // was written into the short list.
  for (const WorkVectorRecord& record : threeRecords) EXPECT_EQ(record.name, nullptr);
}

}  // namespace
}  // namespace qftest
