/*
 * Checks how a sample time proposed on one port is recorded there and turned into the other port's
 * period. A parameterised test takes one RateCase row, sets up a fresh block from it, calls the
 * input or output entry point, and compares both port records and the error text. The Rates table
 * holds rows that must succeed, the Failures table rows that must leave the other port alone. Two
 * plain tests follow: one for port indices other than 0, one calling the rate derivations
 * directly, without the entry points.
 */
#include "block/ports/port_sample_times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "block/rules/rate_rule.h"
#include "support/test_block.h"

namespace {

using qftest::Param;
using qftest::TestBlock;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Compared character by character with the block's error, so a change of wording in the code under
// test has to be repeated here.
constexpr const char* INPUT_NOT_DISCRETE = "Input signal must be discrete.";
constexpr const char* OUTPUT_NOT_DISCRETE = "Output signal must be discrete.";
constexpr const char* NONZERO_OFFSET = "Non-zero sample time offsets not allowed.";
constexpr const char* BAD_SAMPLES_PER_SYMBOL =
    "Samples per symbol parameter must be a scalar positive real integer value";

// The other port's time before a proposal: every success overwrites it, every failure keeps it.
constexpr double EARLIER_PERIOD = 7.0;
constexpr double EARLIER_OFFSET = 0.25;

// One proposal and its expected outcome. The tables fill it by position, so a new field has to go
// at the end, with a default, or every row shifts.
struct RateCase {
  std::string name;
  int32_t frameData;
  int32_t scheme;
  double samplesPerSymbol;
  // True proposes on the input port and expects the result on the output; false goes the other
  // way.
  bool proposeInput;
  double period;
  double offset;
  double derived = 0.0;  // the other port's period after a success
  // Null marks a row that must succeed. With a text set, derived is not looked at, which is why
  // the failure rows just put 0 there.
  const char* message = nullptr;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
  *os << c.name;
}

// Becomes part of the test's name, so each row's name must be unique within its table and hold
// only letters and digits.
std::string caseName(const testing::TestParamInfo<RateCase>& info) {
  return info.param.name;
}

// Equal as doubles, NaN matching NaN and the sign of zero and infinity kept.
bool samePeriod(double a, double b) {
  // Plain == would reject a NaN that was passed through correctly and would accept 0.0 where -0.0
  // is due.
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

class SampleTimeProposal : public testing::TestWithParam<RateCase> {};

TEST_P(SampleTimeProposal, RecordsThenDerivesTheOtherPort) {
  const RateCase& c = GetParam();
  TestBlock block;
  block.setParam(PARAM_MOD_SCHEME, Param(c.scheme));
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param(c.samplesPerSymbol));
  // Only the input port gets a frame setting, also for proposals on the output: the direction of
  // the call does not change where the setting is looked up.
  block.input().frameData = c.frameData;
  PortRecord& proposed = c.proposeInput ? block.input() : block.output();
  PortRecord& other = c.proposeInput ? block.output() : block.input();
  // Planted before the call, so that an untouched port can be told from one that was overwritten.
  other.sampleTime = EARLIER_PERIOD;
  other.offset = EARLIER_OFFSET;

  (c.proposeInput ? mdlSetInputPortSampleTime : mdlSetOutputPortSampleTime)(block.record(), 0,
                                                                            c.period, c.offset);

  // Checked for failing rows too: the proposal is stored as given even when it is then refused.
  EXPECT_TRUE(samePeriod(proposed.sampleTime, c.period)) << proposed.sampleTime;
  EXPECT_TRUE(samePeriod(proposed.offset, c.offset)) << proposed.offset;
  if (c.message != nullptr) {
    EXPECT_STREQ(block.error(), c.message);
    EXPECT_EQ(other.sampleTime, EARLIER_PERIOD);
    EXPECT_EQ(other.offset, EARLIER_OFFSET);
  } else {
    EXPECT_EQ(block.error(), nullptr) << block.error();
    EXPECT_TRUE(samePeriod(other.sampleTime, c.derived)) << other.sampleTime;
    // The derived offset is a positive zero, even when the proposed one was -0.0.
    EXPECT_TRUE(samePeriod(other.offset, 0.0)) << other.offset;
  }
}

constexpr int32_t SAMPLES = FRAME_SAMPLE_BASED;
constexpr int32_t FRAMES = FRAME_BASED;
constexpr int32_t UNRESOLVED = FRAME_UNRESOLVED;

// Sample-based input divides by N and output multiplies by it, with 2N in place of N for OQPSK:
// 1.0 / 8 = 0.125, 1.0 / 16 = 0.0625, 0.125 * 16 = 2.0. Frame-based and unresolved inputs pass the
// period on unchanged. Negative, infinite and NaN periods go through the same arithmetic and raise
// no error.
INSTANTIATE_TEST_SUITE_P(
    Rates, SampleTimeProposal,
    testing::Values(
        RateCase{"SampleInputDividedByN", SAMPLES, SCHEME_PSK, 8, true, 1.0, 0.0, 0.125},
        RateCase{"SampleInputOqpskBy2N", SAMPLES, SCHEME_OQPSK, 8, true, 1.0, 0.0, 0.0625},
        RateCase{"SampleOutputTimesN", SAMPLES, SCHEME_PSK, 8, false, 0.125, 0.0, 1.0},
        RateCase{"SampleOutputOqpskTimes2N", SAMPLES, SCHEME_OQPSK, 8, false, 0.125, 0.0, 2.0},
        RateCase{"FrameInputEqual", FRAMES, SCHEME_OQPSK, 8, true, 0.5, 0.0, 0.5},
        RateCase{"FrameOutputEqual", FRAMES, SCHEME_PSK, 8, false, 0.5, 0.0, 0.5},
        RateCase{"UnresolvedInputEqual", UNRESOLVED, SCHEME_OQPSK, 8, true, 0.5, 0.0, 0.5},
        RateCase{"UnresolvedOutputEqual", UNRESOLVED, SCHEME_PSK, 8, false, 0.5, 0.0, 0.5},
        RateCase{"NegativeOffsetZeroAccepted", SAMPLES, SCHEME_PSK, 4, true, 1.0, -0.0, 0.25},
        RateCase{"NegativePeriodScaled", SAMPLES, SCHEME_PSK, 4, true, -1.0, 0.0, -0.25},
        RateCase{"NegativeOutputPeriodScaled", SAMPLES, SCHEME_PSK, 4, false, -0.25, 0.0, -1.0},
        RateCase{"InfinitePeriodScaled", SAMPLES, SCHEME_PSK, 4, true, -INF, 0.0, -INF},
        RateCase{"NanPeriodPasses", SAMPLES, SCHEME_PSK, 4, false, NAN_VALUE, 0.0, NAN_VALUE},
        // Frame-based rates never read N, so an unvalidated N does not matter there.
        RateCase{"FrameIgnoresZeroN", FRAMES, SCHEME_PSK, 0, true, 0.5, 0.0, 0.5},
        // 2N beyond int32 is still an exact factor.
        RateCase{"LargestNOqpsk", SAMPLES, SCHEME_OQPSK, 2147483647, true, 1.0, 0.0,
                 1.0 / 4294967294.0}),
    caseName);

// The rows with period 0 and offset 0.5 break two rules at once and fix the order: the period is
// reported before the offset. Period and offset are checked for frame-based input as well.
// 4294967296 is 2^32, which a wrapping conversion to int32 would turn into 0; it must be refused
// like the other bad counts.
INSTANTIATE_TEST_SUITE_P(
    Failures, SampleTimeProposal,
    testing::Values(
        RateCase{"InputZeroPeriod", SAMPLES, SCHEME_PSK, 8, true, 0.0, 0.5, 0, INPUT_NOT_DISCRETE},
        RateCase{"InputNegativeZeroPeriod", FRAMES, SCHEME_PSK, 8, true, -0.0, 0.0, 0,
                 INPUT_NOT_DISCRETE},
        RateCase{"OutputZeroPeriod", SAMPLES, SCHEME_PSK, 8, false, 0.0, 0.5, 0,
                 OUTPUT_NOT_DISCRETE},
        RateCase{"InputOffset", SAMPLES, SCHEME_PSK, 8, true, 1.0, 0.1, 0, NONZERO_OFFSET},
        RateCase{"InputNanOffset", FRAMES, SCHEME_PSK, 8, true, 1.0, NAN_VALUE, 0, NONZERO_OFFSET},
        RateCase{"OutputOffset", SAMPLES, SCHEME_PSK, 8, false, 1.0, -0.1, 0, NONZERO_OFFSET},
        RateCase{"InputZeroN", SAMPLES, SCHEME_PSK, 0, true, 1.0, 0.0, 0, BAD_SAMPLES_PER_SYMBOL},
        RateCase{"OutputNegativeN", SAMPLES, SCHEME_OQPSK, -2, false, 1.0, 0.0, 0,
                 BAD_SAMPLES_PER_SYMBOL},
        RateCase{"InputNBeyondInt32", SAMPLES, SCHEME_PSK, 4294967296.0, true, 1.0, 0.0, 0,
                 BAD_SAMPLES_PER_SYMBOL}),
    caseName);

TEST(SampleTimeProposal, PortIndexOtherThanZeroIsIgnored) {
  for (int32_t port : {1, -1}) {
    TestBlock block;
    // The proposal itself is a valid one, so only the index can be the reason that nothing is
    // stored. The -1.0 expected below is the period a fresh TestBlock starts with.
    mdlSetInputPortSampleTime(block.record(), port, 1.0, 0.0);
    mdlSetOutputPortSampleTime(block.record(), port, 1.0, 0.0);
    EXPECT_EQ(block.error(), nullptr);
    EXPECT_EQ(block.input().sampleTime, -1.0);
    EXPECT_EQ(block.output().sampleTime, -1.0);
  }
}

TEST(RateRule, DerivationsReportAMissingRate) {
  // The parameter check compares these with the rates fixed at compilation.
  TestBlock block;
  block.input().frameData = FRAME_SAMPLE_BASED;
  // Zero samples per symbol give no factor. Both directions must answer with an empty optional
  // instead of dividing by 0 or returning a period of 0.
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param(0.0));
  EXPECT_FALSE(outputPeriodFromInput(block.record(), 1.0).has_value());
  EXPECT_FALSE(inputPeriodFromOutput(block.record(), 1.0).has_value());

  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param(3.0));
  EXPECT_EQ(outputPeriodFromInput(block.record(), 1.0), 1.0 / 3.0);
  // Written as the same product the rule forms and not as 1.0, because the comparison is exact and
  // 1.0 / 3.0 is already rounded.
  EXPECT_EQ(inputPeriodFromOutput(block.record(), 1.0 / 3.0), 3.0 * (1.0 / 3.0));
}

}  // namespace
