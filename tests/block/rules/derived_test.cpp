// The quantities derived from the parameters (M, k, S, N) and the reading rule behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "block/rules/derived.h"
#include "block/rules/param_read.h"
#include "support/test_block.h"

namespace {

using qftest::Param;

// frexp writes 5 as 0.625 * 2^3, so k = 3 - 1 = 2, the whole part of log2(5). The formula does not
// cover M = 0 and M = -4, where it would give -1 and 2; both must read as 0 bits.
TEST(BitsPerSymbol, IsTheFrexpExponentLessOne) {
  struct Case {
    int32_t m;
    int32_t k;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 2}, Case{8, 3}, Case{1024, 10},
                       Case{2147483647, 30}, Case{0, 0}, Case{-4, 0}}) {
    EXPECT_EQ(bitsPerSymbol(c.m), c.k) << "M = " << c.m;
  }
  // Around every power of two, where a bit count can be off by one.
  for (int e = 1; e <= 31; ++e) {
    // Held in 64 bits because 2^31 does not fit an int32. In the last round only 2^31 - 1 is
    // tested and the two larger values are skipped.
    const int64_t power = int64_t{1} << e;
    for (const int64_t m : {power - 1, power, power + 1}) {
      if (m > INT32_MAX) continue;
      int exponent = 0;
      std::frexp(static_cast<double>(m), &exponent);
      EXPECT_EQ(bitsPerSymbol(static_cast<int32_t>(m)), exponent - 1) << "M = " << m;
    }
  }
}

struct Derived {
  int32_t m, k, s, n;
};

// Uses the overloads that take the record, so each quantity is worked out from the parameters and
// dimensions the block holds at that moment.
Derived derive(qftest::TestBlock& block) {
  return {constellationSize(block.record()), bitsPerSymbol(block.record()),
          symbolsPerFrame(block.record()), samplesPerSymbol(block.record())};
}

// M = 8 gives k = 3 bits, so 12 input bits make 12 / 3 = 4 symbols.
TEST(Derived, EightPskBitsOfTwelve) {
  qftest::TestBlock block;
  block.setParam(PARAM_M_ARY, 8.0);
  block.setParam(PARAM_MOD_SCHEME, SCHEME_PSK);
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, 4.0);
  block.setInputDims({12, 1});
  const Derived d = derive(block);
  EXPECT_EQ(d.m, 8);
  EXPECT_EQ(d.k, 3);
  EXPECT_EQ(d.s, 4);
  EXPECT_EQ(d.n, 4);
  // Changing the dimensions alone must change the result: 6 / 3 = 2. A one-dimensional width
  // counts like a column.
  block.setInputDims({6});
  EXPECT_EQ(symbolsPerFrame(block.record()), 2);
}

// The five points override the M-ary value of 8. With M = 5, k = 2 and 6 bits make 3 symbols;
// taking 8 would give k = 3 and only 2 symbols.
TEST(Derived, GeneralConstellationCountsItsOwnPoints) {
  qftest::TestBlock block;
  block.setParam(PARAM_MOD_SCHEME, SCHEME_GENERAL);
  block.setParam(PARAM_M_ARY, 8.0);
  block.setParam(PARAM_CONST_REAL, Param::column({1, 2, 3, 4, 5}));
  block.setInputDims({6, 1});
  const Derived d = derive(block);
  EXPECT_EQ(d.m, 5);
  EXPECT_EQ(d.k, 2);
  EXPECT_EQ(d.s, 3);
}

// k is still derived from M = 6, but the 10 samples are not divided by it, which would give 5.
TEST(Derived, IntegerInputTakesOneSymbolPerSample) {
  qftest::TestBlock block;
  block.setParam(PARAM_INPUT_TYPE, INPUT_INTEGER);
  block.setParam(PARAM_MOD_SCHEME, SCHEME_PSK);
  block.setParam(PARAM_M_ARY, 6.0);
  block.setInputDims({10, 1});
  const Derived d = derive(block);
  EXPECT_EQ(d.k, 2);
  EXPECT_EQ(d.s, 10);
}

// One point carries no bit: S must come out without a division by zero.
TEST(Derived, NoSymbolsWhenAPointCarriesNoBit) {
  qftest::TestBlock block;
  block.setParam(PARAM_MOD_SCHEME, SCHEME_GENERAL);
  block.setParam(PARAM_CONST_REAL, 1.0);
  block.setInputDims({3, 1});
  EXPECT_EQ(bitsPerSymbol(block.record()), 0);
  EXPECT_EQ(symbolsPerFrame(block.record()), 0);
}

// Covers two stages: input dimensions not yet set, then no port records at all. Both must give 0
// without following the null pointer.
TEST(Derived, NoSymbolsBeforeTheInputWidthIsKnown) {
  qftest::TestBlock block;
  EXPECT_EQ(symbolsPerFrame(block.record()), 0);
  block->inputPorts = nullptr;
  EXPECT_EQ(symbolsPerFrame(block.record()), 0);
}

// Codes and counts truncate toward zero; a value without an int32 meaning reads as 0.
TEST(ParamRead, TruncatesTowardZeroWithinInt32) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int32_t expected;
  };
  // The range test has to allow for the fraction: 2147483647.9 lies above the largest int32 yet
  // truncates to it, and -2147483648.9 likewise reaches the smallest. The next whole numbers
  // outward, 2147483648 and -2147483649, read as 0.
  for (const Case c :
       {Case{2.9, 2}, Case{-2.9, -2}, Case{-0.0, 0}, Case{2147483647.9, 2147483647},
        Case{2147483648.0, 0}, Case{-2147483648.9, -2147483648}, Case{-2147483649.0, 0},
        Case{NaN, 0}, Case{std::numeric_limits<double>::infinity(), 0}}) {
    EXPECT_EQ(truncateToInt32(c.value), c.expected) << "value " << c.value;
  }
}

// Only the first real double is read, and only from an array that holds doubles.
TEST(ParamRead, ReadsNothingButDoubleData) {
  qftest::TestBlock block;
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param{3.5, 9.0});
  EXPECT_EQ(paramScalar(block.record(), PARAM_SAMPLES_PER_SYMBOL), 3.5);
  EXPECT_EQ(paramInt(block.record(), PARAM_SAMPLES_PER_SYMBOL), 3);

  Param int32Value(7.0);
  // Only the class tag changes and the stored 7.0 stays, so a reader that skipped the class check
  // would return 7 here instead of NaN.
  int32Value.classId = ZY_INT32_CLASS;
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, int32Value);
  EXPECT_TRUE(std::isnan(paramScalar(block.record(), PARAM_SAMPLES_PER_SYMBOL)));
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param::empty());
  EXPECT_TRUE(std::isnan(paramScalar(block.record(), PARAM_SAMPLES_PER_SYMBOL)));
  EXPECT_EQ(paramCount(block.record(), PARAM_SAMPLES_PER_SYMBOL), 0);

  // With a count of 11 the scheme parameter must read as absent, and so must a negative index: a
  // null array, and 0 as an integer.
  block.setParamCount(11);
  EXPECT_EQ(paramArray(block.record(), PARAM_MOD_SCHEME), nullptr);
  EXPECT_EQ(paramArray(block.record(), -1), nullptr);
  EXPECT_EQ(paramInt(block.record(), PARAM_MOD_SCHEME), 0);
}

}  // namespace
