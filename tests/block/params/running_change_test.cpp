// Parameter changes while a run is in progress: the seven work vectors and the port widths
// and rates were fixed at compilation, so new values must still fit them. The fixture is a
// record compiled for QPSK with bit input, N = 2: a frame of 8 bits makes S = 4 symbols
// and 8 output elements; sample-based, 2 bits make one symbol and the output runs twice as
// fast as the input.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "block/params/check_parameters.h"
#include "block/rules/work_widths.h"
#include "support/test_block.h"

namespace {

using qftest::Param;

constexpr const char* SCHEME_RUNNING =
    " Modulation scheme parameter cannot be changed while the simulation is running.";
constexpr const char* M_ARY_RUNNING =
    " M-ary number parameter cannot be changed while the simulation is running.";
constexpr const char* POINTS_RUNNING =
    " Number of points in the Signal Constellation parameter cannot be changed while the "
    "simulation is running.";
constexpr const char* INPUT_TYPE_RUNNING =
    " Input type parameter cannot be changed while the simulation is running.";
constexpr const char* SAMPLES_RUNNING =
    " Samples per symbol parameter cannot be changed while the simulation is running.";
constexpr const char* ACCEPTED = nullptr;

enum class Mode { FRAME, SAMPLE };

class RunningBlock {
 public:
  explicit RunningBlock(Mode mode) {
    block_.setParam(PARAM_M_ARY, 4.0);
    block_.setParam(PARAM_MOD_SCHEME, SCHEME_PSK);
    block_.setParam(PARAM_SAMPLES_PER_SYMBOL, 2.0);
    const bool frame = mode == Mode::FRAME;
    block_.input().frameData = frame ? FRAME_BASED : FRAME_SAMPLE_BASED;
    block_.setInputDims({frame ? 8 : 2, 1});
    block_.setOutputDims({frame ? 8 : 1, 1});
    block_.input().sampleTime = 1.0;
    block_.output().sampleTime = frame ? 1.0 : 0.5;
    const int32_t symbols = frame ? 4 : 1;
    vectors_ = {{{4, TYPE_DOUBLE, 1, nullptr, "constellation"},
                 {1, TYPE_BOOLEAN, 0, nullptr, "symbolReady"},
                 {symbols, TYPE_DOUBLE, 1, nullptr, "symbols"},
                 {symbols, TYPE_DOUBLE, 1, nullptr, "delayedSymbols"},
                 {1, TYPE_DOUBLE, 0, nullptr, "dpskPhase"},
                 {1, TYPE_INT32, 0, nullptr, "sampleCounter"},
                 {1, TYPE_INT32, 0, nullptr, "symbolCounter"}}};
    block_->workVectors = vectors_.data();
    block_->numWorkVectors = NUM_WORK_VECTORS;
  }

  qftest::TestBlock& block() { return block_; }

 private:
  qftest::TestBlock block_;
  std::array<WorkVectorRecord, NUM_WORK_VECTORS> vectors_{};
};

struct Change {
  std::string name;
  Mode mode;
  std::vector<std::pair<int, Param>> changes;
  const char* expected;

  // ctest lists the case by its name.
  friend void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
};

const std::vector<Change>& changes() {
  static const std::vector<Change> table = {
      {"FrameUnchanged", Mode::FRAME, {}, ACCEPTED},
      {"FramePhaseAndOrdering",
       Mode::FRAME,
       {{PARAM_PHASE_OFFSET, 0.5}, {PARAM_ORDERING, ORDER_BINARY}},
       ACCEPTED},
      {"FrameMAry", Mode::FRAME, {{PARAM_M_ARY, 8.0}}, M_ARY_RUNNING},
      {"FrameRealFamily", Mode::FRAME, {{PARAM_MOD_SCHEME, SCHEME_DPSK}}, SCHEME_RUNNING},
      {"FrameSameFamily", Mode::FRAME, {{PARAM_MOD_SCHEME, SCHEME_QAM}}, ACCEPTED},
      {"FrameGeneralSamePoints", Mode::FRAME, {{PARAM_MOD_SCHEME, SCHEME_GENERAL}}, ACCEPTED},
      {"FrameGeneralMorePoints",
       Mode::FRAME,
       {{PARAM_MOD_SCHEME, SCHEME_GENERAL},
        {PARAM_CONST_REAL, Param{1, 0, -1, 0, 2, 3, 4, 5}},
        {PARAM_CONST_IMAG, Param{0, 1, 0, -1, 2, 3, 4, 5}}},
       POINTS_RUNNING},
      {"FrameInputType", Mode::FRAME, {{PARAM_INPUT_TYPE, INPUT_INTEGER}}, INPUT_TYPE_RUNNING},
      {"FrameSamplesPerSymbol", Mode::FRAME, {{PARAM_SAMPLES_PER_SYMBOL, 3.0}}, SAMPLES_RUNNING},
      {"FrameOqpskDoublesTheOutput",
       Mode::FRAME,
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}},
       SCHEME_RUNNING},
      {"FrameOqpskWithHalfTheSamples",
       Mode::FRAME,
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_SAMPLES_PER_SYMBOL, 1.0}},
       ACCEPTED},
      {"FrameInvalidValueFirst",
       Mode::FRAME,
       {{PARAM_M_ARY, 6.0}},
       "In case of Bit type input M-ary number parameter must be a scalar positive real "
       "integer value which is a non-zero power of two."},
      {"SampleUnchanged", Mode::SAMPLE, {}, ACCEPTED},
      {"SampleSamplesPerSymbol", Mode::SAMPLE, {{PARAM_SAMPLES_PER_SYMBOL, 4.0}}, SAMPLES_RUNNING},
      {"SampleOqpskDoublesTheRate",
       Mode::SAMPLE,
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}},
       SCHEME_RUNNING},
      {"SampleOqpskWithHalfTheSamples",
       Mode::SAMPLE,
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_SAMPLES_PER_SYMBOL, 1.0}},
       ACCEPTED},
      {"SampleMAry", Mode::SAMPLE, {{PARAM_M_ARY, 16.0}}, M_ARY_RUNNING},
  };
  return table;
}

class RunningChange : public ::testing::TestWithParam<Change> {};

TEST_P(RunningChange, IsRefusedWhenItNoLongerFits) {
  const Change& c = GetParam();
  RunningBlock running(c.mode);
  qftest::TestBlock& block = running.block();
  for (const auto& [index, value] : c.changes) block.setParam(index, value);
  mdlCheckParameters(block.record());
  EXPECT_STREQ(block.error(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, RunningChange, ::testing::ValuesIn(changes()),
                         [](const auto& test) { return test.param.name; });

// The sample-time callbacks derive either period from the other (T / R or R x T), and the
// two need not round to the same pair: both relations are accepted as they stand.
TEST(RunningChange, AcceptsEitherDirectionOfTheRate) {
  for (bool outputProposed : {false, true}) {
    RunningBlock running(Mode::SAMPLE);
    qftest::TestBlock& block = running.block();
    block.setParam(PARAM_SAMPLES_PER_SYMBOL, 3.0);
    block.input().sampleTime = outputProposed ? 3.0 * 0.1 : 0.9;
    block.output().sampleTime = outputProposed ? 0.1 : 0.9 / 3.0;
    ASSERT_NE(block.input().sampleTime / 3.0 == block.output().sampleTime,
              3.0 * block.output().sampleTime == block.input().sampleTime);
    mdlCheckParameters(block.record());
    EXPECT_EQ(block.error(), nullptr) << "output proposed: " << outputProposed;
  }
}

// Until the work vectors are declared nothing is fixed, and at compilation the
// configuration validates values only: the sizes are about to be declared afresh.
TEST(RunningChange, AppliesOnlyOnceTheWorkVectorsAreDeclared) {
  RunningBlock undeclared(Mode::FRAME);
  undeclared.block()->numWorkVectors = -1;
  undeclared.block().setParam(PARAM_M_ARY, 8.0);
  mdlCheckParameters(undeclared.block().record());
  EXPECT_EQ(undeclared.block().error(), nullptr);

  RunningBlock recompiled(Mode::FRAME);
  recompiled.block().setParam(PARAM_M_ARY, 8.0);
  checkParameterValues(recompiled.block().record());
  EXPECT_EQ(recompiled.block().error(), nullptr);
}

// Widths fixed by a proposal on the output: OQPSK with N = 2 and an output of 10 derives an
// input of 5 bits (or 2 integers), of which each step writes 8 elements. New values fit when
// they derive the same input from that output, or the same output from that input.
TEST(RunningChange, JudgesWidthsFromEitherPort) {
  struct Case {
    const char* name;
    int32_t inputType;
    int32_t frameData;
    int32_t inputWidth;
    std::vector<int32_t> outputDims;
    std::vector<std::pair<int, Param>> changes;
    const char* expected;
  };
  const std::vector<int32_t> ten{10, 1};
  const Case cases[] = {
      {"BitsUnchanged", INPUT_BIT, FRAME_BASED, 5, ten, {}, ACCEPTED},
      {"IntegersUnchanged", INPUT_INTEGER, FRAME_BASED, 2, ten, {}, ACCEPTED},
      {"BitsPhase", INPUT_BIT, FRAME_BASED, 5, ten, {{PARAM_PHASE_OFFSET, 1.0}}, ACCEPTED},
      {"BitsOtherSamples",
       INPUT_BIT,
       FRAME_BASED,
       5,
       ten,
       {{PARAM_SAMPLES_PER_SYMBOL, 1.0}},
       SAMPLES_RUNNING},
      {"IntegersOtherSamples",
       INPUT_INTEGER,
       FRAME_BASED,
       2,
       ten,
       {{PARAM_SAMPLES_PER_SYMBOL, 3.0}},
       SAMPLES_RUNNING},
      {"IntegersUndoubled",
       INPUT_INTEGER,
       FRAME_BASED,
       2,
       ten,
       {{PARAM_SAMPLES_PER_SYMBOL, 5.0}},
       SCHEME_RUNNING},
      // Unresolved, the output's callback reads the signals as sample-based: a scalar output
      // asks the input for one symbol whatever N is, and a 2-D one of bits leaves it alone.
      {"UnresolvedScalarOutput",
       INPUT_BIT,
       FRAME_UNRESOLVED,
       2,
       {1},
       {{PARAM_SAMPLES_PER_SYMBOL, 3.0}},
       ACCEPTED},
      {"UnresolvedBitMatrixOutput",
       INPUT_BIT,
       FRAME_UNRESOLVED,
       4,
       {1, 1},
       {{PARAM_SAMPLES_PER_SYMBOL, 3.0}},
       ACCEPTED},
      {"UnresolvedFrameOutput",
       INPUT_BIT,
       FRAME_UNRESOLVED,
       2,
       {2},
       {{PARAM_SAMPLES_PER_SYMBOL, 3.0}},
       SAMPLES_RUNNING},
  };
  for (const Case& c : cases) {
    qftest::TestBlock block;
    block.setParam(PARAM_MOD_SCHEME, SCHEME_OQPSK);
    block.setParam(PARAM_M_ARY, 4.0);
    block.setParam(PARAM_INPUT_TYPE, c.inputType);
    block.setParam(PARAM_SAMPLES_PER_SYMBOL, c.frameData == FRAME_BASED ? 2.0 : 1.0);
    block.input().frameData = c.frameData;
    block.setInputDims({c.inputWidth, 1});
    block.setOutputDims(c.outputDims);
    ASSERT_TRUE(block.declareWorkVectors()) << c.name;
    for (const auto& [index, value] : c.changes) block.setParam(index, value);
    mdlCheckParameters(block.record());
    EXPECT_STREQ(block.error(), c.expected) << c.name;
  }
}

}  // namespace
