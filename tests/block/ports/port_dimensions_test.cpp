/*
 * Drives the two dimension callbacks with proposed port shapes and checks what they record, derive
 * for the opposite port or store as an error. A Setup gives the parameters and frame setting,
 * configure() writes them into a fresh TestBlock, and a DimsCase adds the proposal and the
 * opposite port before and after. The order matters: parameters first, then the opposite port's
 * shape, then the callback, since it judges the proposal against both. The parameterized suites
 * cover each direction by table, while the DimensionProposal tests vary the engine's side:
 * refusals, absent entries, null proposals and lists that disagree with the record.
 */
#include "block/ports/port_dimensions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_block.h"

namespace {

using Dims = std::vector<int32_t>;
using qftest::Param;
using qftest::TestBlock;

// These texts are compared whole with EXPECT_STREQ, so a reworded message in the block must be
// reworded here too, down to the last character.
constexpr const char* INPUT_NOT_1D_OR_2D = "Input must be 1-D or 2-D.";
constexpr const char* SAMPLE_INTEGER =
    "In sample-based integer input mode, the input must be a scalar.";
constexpr const char* SAMPLE_BITS =
    "In sample-based bit input mode, the input must be a vector whose width equals the number "
    "of bits per symbol.";
constexpr const char* INPUT_NOT_COLUMN =
    "In frame-based mode, inputs must be scalars or column vectors.";
constexpr const char* BITS_NOT_MULTIPLE =
    "In frame-based bit input mode, the width of the input vector must be an integer multiple "
    "of the number of bits per symbol.";
constexpr const char* OUTPUT_NOT_1D_OR_2D = "Outputs must be 1-D or 2-D.";
constexpr const char* OUTPUT_NOT_COLUMN =
    "In frame-based mode, outputs must be scalars or column vectors.";
constexpr const char* NOT_MULTIPLE_OF_N =
    "The output length must be a multiple of the number of samples per symbol.";
constexpr const char* OUTPUT_NOT_SCALAR = "In sample-based mode, the output must be a scalar.";
// Both directions store this one text when the opposite port already has a shape that the proposal
// does not lead to.
constexpr const char* MISMATCH = "Port width propagation failed.";
// This text ends without a full stop, unlike its neighbours, and the exact comparison depends on
// that.
constexpr const char* BAD_SAMPLES_PER_SYMBOL =
    "Samples per symbol parameter must be a scalar positive real integer value";
constexpr const char* OUTPUT_TOO_WIDE =
    "The output width would exceed the largest supported port width.";
constexpr const char* INPUT_TOO_WIDE =
    "The input width would exceed the largest supported port width.";

// The parameters and the input's frame setting that the callbacks read.
struct Setup {
  int32_t scheme;
  double mAry;
  int32_t inputType;
  // A double, so that a case can hold a value no int32 can, such as 2^32.
  double samplesPerSymbol;
  int32_t frameData;
  // Zero leaves both constellation parameters as the TestBlock has them.
  int32_t generalPoints = 0;  // SCHEME_GENERAL: the number of points
};

// k = 3 and N = 4 differ, so a swapped factor shows: 12 bits give 16 outputs, but 12 outputs give
// 9 bits.
constexpr Setup PSK8_BITS{SCHEME_PSK, 8, INPUT_BIT, 4, FRAME_BASED};
constexpr Setup PSK8_INTEGERS{SCHEME_PSK, 8, INPUT_INTEGER, 4, FRAME_BASED};
constexpr Setup OQPSK_BITS{SCHEME_OQPSK, 4, INPUT_BIT, 2, FRAME_BASED};
constexpr Setup OQPSK_INTEGERS{SCHEME_OQPSK, 4, INPUT_INTEGER, 2, FRAME_BASED};
// An odd k makes the halving on the way back from output to input inexact.
constexpr Setup OQPSK8_BITS{SCHEME_OQPSK, 8, INPUT_BIT, 2, FRAME_BASED};          // k = 3
// The M-ary number of 16 is a decoy: it would mean k = 4 and refuse 6 bits, while the 5 points
// give k = 2 and 3 symbols.
constexpr Setup GENERAL5_BITS{SCHEME_GENERAL, 16, INPUT_BIT, 1, FRAME_BASED, 5};  // k = 2
// Sample-based N is never read by the dimension rules: 4 shows it.
constexpr Setup QPSK_BITS_SAMPLES{SCHEME_PSK, 4, INPUT_BIT, 4, FRAME_SAMPLE_BASED};
constexpr Setup PSK8_BITS_SAMPLES{SCHEME_PSK, 8, INPUT_BIT, 4, FRAME_SAMPLE_BASED};
constexpr Setup QAM16_BITS_SAMPLES{SCHEME_QAM, 16, INPUT_BIT, 4, FRAME_SAMPLE_BASED};
constexpr Setup QPSK_INTEGERS_SAMPLES{SCHEME_PSK, 4, INPUT_INTEGER, 4, FRAME_SAMPLE_BASED};
// The two directions read this setting differently: 12 x 1 is accepted as an input and gives 16 x
// 1, yet the same shape is refused as an output because it is not a scalar.
constexpr Setup PSK8_BITS_UNRESOLVED{SCHEME_PSK, 8, INPUT_BIT, 4, FRAME_UNRESOLVED};

// Must run before the callback, which takes k, N and the frame mode from the block at the time of
// the call.
void configure(TestBlock& block, const Setup& setup) {
  block.setParam(PARAM_MOD_SCHEME, Param(setup.scheme));
  block.setParam(PARAM_M_ARY, Param(setup.mAry));
  block.setParam(PARAM_INPUT_TYPE, Param(setup.inputType));
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, Param(setup.samplesPerSymbol));
  if (setup.generalPoints > 0) {
    // Every point has the same value because these cases turn on the number of points; the real
    // and imaginary lists must have equal length.
    std::vector<double> points(setup.generalPoints, 1.0);
    block.setParam(PARAM_CONST_REAL, Param(1, points.size(), points));
    block.setParam(PARAM_CONST_IMAG, Param(1, points.size(), points));
  }
  // The setting is written to the input port for output proposals as well.
  block.input().frameData = setup.frameData;
}

// A proposal as an engine makes it: the width is the product of the dimensions.
DimsInfo proposalOf(const Dims& dims) {
  // The result borrows the list from dims, so dims must outlive it. {2, 2, 3} gives width 12 with
  // three entries.
  int32_t width = 1;
  // The product is taken in int32, so a list must multiply to at most 2147483647; lists that claim
  // more than their width are built by hand instead.
  for (int32_t d : dims) width *= d;
  return DimsInfo{width, static_cast<int32_t>(dims.size()), dims.data(), nullptr};
}

// A port's recorded dimensions; empty while its width is unset.
Dims shapeOf(const PortRecord& port) {
  // Only -1 means unset. A width of 0 is a real shape, so an empty input comes back as {0, 1} and
  // not as an empty list.
  if (port.width == -1) return {};
  return Dims(port.dims, port.dims + port.numDims);
}

void setShape(TestBlock& block, bool input, const Dims& dims) {
  // An empty list leaves the port unset, so the callback has to derive its shape instead of
  // checking it.
  if (dims.empty()) return;
  input ? block.setInputDims(dims) : block.setOutputDims(dims);
}

// One proposal: the opposite port before it, and after it either the shape it gets or the
// message stored (the opposite port then keeps its shape).
struct DimsCase {
  std::string name;
  Setup setup;
  Dims proposal;
  Dims oppositeBefore;  // empty: unset
  // Read only when message is null; failure cases leave it empty even if the opposite port was
  // set.
  Dims oppositeAfter;
  // The null default lets accepted cases end at oppositeAfter.
  const char* message = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DimsCase; otherwise the parameter would be printed as raw bytes.
void PrintTo(const DimsCase& c, std::ostream* os) {
  *os << c.name;
}

// Names must be unique within one instantiation and use only letters, digits and underscores.
// ThreeDims may recur because each use belongs to another suite.
std::string caseName(const testing::TestParamInfo<DimsCase>& info) {
  return info.param.name;
}

// Holds no state; a separate class per direction gives each its own tables and test names.
class InputProposal : public testing::TestWithParam<DimsCase> {};

// Each case gets its own block, so neither a stored error nor a recorded shape carries over to the
// next.
TEST_P(InputProposal, SetsOrChecksTheOutput) {
  const DimsCase& c = GetParam();
  TestBlock block;
  configure(block, c.setup);
  setShape(block, false, c.oppositeBefore);
  const DimsInfo proposal = proposalOf(c.proposal);

  mdlSetInputPortDimensionInfo(block.record(), 0, &proposal);

  // Checked for refused proposals too: recording comes before judging, so a bad shape stays on the
  // proposed port.
  EXPECT_EQ(shapeOf(block.input()), c.proposal) << "the proposal is recorded first";
  if (c.message != nullptr) {
    EXPECT_STREQ(block.error(), c.message);
    // A refusal must not half-write the opposite port: one that was unset stays unset, and a known
    // one keeps its shape.
    EXPECT_EQ(shapeOf(block.output()), c.oppositeBefore);
  } else {
    EXPECT_EQ(block.error(), nullptr) << block.error();
    EXPECT_EQ(shapeOf(block.output()), c.oppositeAfter);
  }
}

// Frame-based, the output is symbols x N, doubled for OQPSK: 12 bits / 3 = 4 symbols, x 4 = 16; 8
// bits / 2 = 4, x 2 x 2 = 16; 3 integers x 2 x 2 = 12. Sample-based, one symbol gives one element.
// A derived shape keeps the proposal's number of dimensions, but a known output may be 1-D against
// a 2-D input as long as its length fits.
INSTANTIATE_TEST_SUITE_P(
    Shapes, InputProposal,
    testing::Values(DimsCase{"FrameBits12x1To16x1", PSK8_BITS, {12, 1}, {}, {16, 1}},
                    DimsCase{"FrameBits1DStays1D", PSK8_BITS, {12}, {}, {16}},
                    DimsCase{"FrameIntegersNeedNoMultiple", PSK8_INTEGERS, {10, 1}, {}, {40, 1}},
                    DimsCase{"FrameOqpskBitsDoubled", OQPSK_BITS, {8, 1}, {}, {16, 1}},
                    DimsCase{"FrameOqpskIntegersDoubled", OQPSK_INTEGERS, {3, 1}, {}, {12, 1}},
                    DimsCase{"GeneralCountsItsOwnPoints", GENERAL5_BITS, {6, 1}, {}, {3, 1}},
                    DimsCase{
                        "UnresolvedCountsAsFrameBased", PSK8_BITS_UNRESOLVED, {12, 1}, {}, {16, 1}},
                    DimsCase{"SampleBits1DGivesOne", QPSK_BITS_SAMPLES, {2}, {}, {1}},
                    DimsCase{"SampleBitsColumnGives1x1", QPSK_BITS_SAMPLES, {2, 1}, {}, {1, 1}},
                    DimsCase{"SampleBitsRowGives1x1", QPSK_BITS_SAMPLES, {1, 2}, {}, {1, 1}},
                    DimsCase{"SampleIntegerScalar", QPSK_INTEGERS_SAMPLES, {1, 1}, {}, {1, 1}},
                    DimsCase{"KnownOutputMatches", PSK8_BITS, {12, 1}, {16, 1}, {16, 1}},
                    DimsCase{"KnownOneDimOutputMatches", PSK8_BITS, {12, 1}, {16}, {16}},
                    DimsCase{"KnownOutputMatchesRow", QPSK_BITS_SAMPLES, {1, 2}, {1, 1}, {1, 1}}),
    caseName);

// Some shapes break two rules and so fix the order of the checks: {4, 2} holds 8 bits, no multiple
// of 3, yet the column message is the one stored. {2, 2, 3} holds 12 bits, a valid width, and
// fails on its number of dimensions. In the mismatches 12 bits need 16 outputs, not 15, and a
// sample-based input needs one, not two.
INSTANTIATE_TEST_SUITE_P(
    Failures, InputProposal,
    testing::Values(
        DimsCase{"ThreeDims", PSK8_BITS, {2, 2, 3}, {}, {}, INPUT_NOT_1D_OR_2D},
        DimsCase{"FrameTwoColumns", PSK8_BITS, {4, 2}, {}, {}, INPUT_NOT_COLUMN},
        DimsCase{"FrameBitsNotMultipleOfK", PSK8_BITS, {10, 1}, {}, {}, BITS_NOT_MULTIPLE},
        DimsCase{"SampleIntegerOfWidthTwo", QPSK_INTEGERS_SAMPLES, {2}, {}, {}, SAMPLE_INTEGER},
        DimsCase{"SampleBitsTooWide", QPSK_BITS_SAMPLES, {3}, {}, {}, SAMPLE_BITS},
        // Four values for k = 4, but neither a column nor a single row.
        DimsCase{"SampleBitsSquare", QAM16_BITS_SAMPLES, {2, 2}, {}, {}, SAMPLE_BITS},
        DimsCase{"KnownOutputOtherLength", PSK8_BITS, {12, 1}, {15, 1}, {}, MISMATCH},
        DimsCase{"KnownOutputNotARow", QPSK_BITS_SAMPLES, {1, 2}, {2, 1}, {}, MISMATCH},
        DimsCase{"KnownOutputWrongFirstDim", QPSK_BITS_SAMPLES, {2, 1}, {2, 1}, {}, MISMATCH}),
    caseName);

class OutputProposal : public testing::TestWithParam<DimsCase> {};

// The mirror of the input test, with the input now as the opposite port.
TEST_P(OutputProposal, SetsOrChecksTheInput) {
  const DimsCase& c = GetParam();
  TestBlock block;
  configure(block, c.setup);
  setShape(block, true, c.oppositeBefore);
  const DimsInfo proposal = proposalOf(c.proposal);

  mdlSetOutputPortDimensionInfo(block.record(), 0, &proposal);

  EXPECT_EQ(shapeOf(block.output()), c.proposal) << "the proposal is recorded first";
  if (c.message != nullptr) {
    EXPECT_STREQ(block.error(), c.message);
    EXPECT_EQ(shapeOf(block.input()), c.oppositeBefore);
  } else {
    EXPECT_EQ(block.error(), nullptr) << block.error();
    EXPECT_EQ(shapeOf(block.input()), c.oppositeAfter);
  }
}

// The way back is q = width / N symbols, times the bits per symbol b, halved for OQPSK: 12 / 4 =
// 3, x 3 = 9; 12 / 2 = 6, x 2 / 2 = 6. Sample-based, a bit output of either dimensionality gives a
// 1-D input of k elements, while an integer output passes its own shape on.
INSTANTIATE_TEST_SUITE_P(
    Shapes, OutputProposal,
    testing::Values(DimsCase{"FrameBits12x1To9x1", PSK8_BITS, {12, 1}, {}, {9, 1}},
                    DimsCase{"FrameBits1DStays1D", PSK8_BITS, {12}, {}, {9}},
                    DimsCase{"FrameOqpskHalved", OQPSK_BITS, {12, 1}, {}, {6, 1}},
                    // 6 is a multiple of N = 2 but not of 2N; (3 x 2) / 2 = 3.
                    DimsCase{"FrameOqpskTestsAgainstN", OQPSK_BITS, {6, 1}, {}, {3, 1}},
                    // q = 1, b = 3: (1 x 3) / 2 truncates to 1.
                    DimsCase{"FrameOqpskHalfTruncated", OQPSK8_BITS, {2, 1}, {}, {1, 1}},
                    DimsCase{"SampleBits1x1GivesKBits1D", PSK8_BITS_SAMPLES, {1, 1}, {}, {3}},
                    DimsCase{"SampleBits1DGivesKBits", PSK8_BITS_SAMPLES, {1}, {}, {3}},
                    DimsCase{"SampleInteger1x1", QPSK_INTEGERS_SAMPLES, {1, 1}, {}, {1, 1}},
                    DimsCase{"SampleInteger1D", QPSK_INTEGERS_SAMPLES, {1}, {}, {1}},
                    DimsCase{
                        "UnresolvedCountsAsSampleBased", PSK8_BITS_UNRESOLVED, {1, 1}, {}, {3}},
                    DimsCase{"KnownInputMatches", PSK8_BITS, {12, 1}, {9, 1}, {9, 1}},
                    DimsCase{"KnownInputMatchesSampleBits", PSK8_BITS_SAMPLES, {1}, {3}, {3}},
                    // A 2-D sample-based bit output never tests the input it finds.
                    DimsCase{"KnownInputUntestedFor2DBits", PSK8_BITS_SAMPLES, {1, 1}, {2}, {2}}),
    caseName);

// {4, 2} has 8 elements, a multiple of N = 4, so only its two columns can refuse it, whereas {10,
// 1} is a column and fails on the division by 4. For the known inputs, 12 outputs need 9 bits, not
// 8, one 8-PSK symbol needs 3 bits, not 2, and one integer symbol needs a single value.
INSTANTIATE_TEST_SUITE_P(
    Failures, OutputProposal,
    testing::Values(
        DimsCase{"ThreeDims", PSK8_BITS, {2, 2, 3}, {}, {}, OUTPUT_NOT_1D_OR_2D},
        DimsCase{"FrameTwoColumns", PSK8_BITS, {4, 2}, {}, {}, OUTPUT_NOT_COLUMN},
        DimsCase{"FrameNotMultipleOfN", PSK8_BITS, {10, 1}, {}, {}, NOT_MULTIPLE_OF_N},
        DimsCase{"SampleNotScalar", PSK8_BITS_SAMPLES, {2}, {}, {}, OUTPUT_NOT_SCALAR},
        DimsCase{"UnresolvedCountsAsSampleBased",
                 PSK8_BITS_UNRESOLVED,
                 {12, 1},
                 {},
                 {},
                 OUTPUT_NOT_SCALAR},
        DimsCase{"KnownInputOtherLength", PSK8_BITS, {12, 1}, {8, 1}, {}, MISMATCH},
        DimsCase{"KnownInputOtherBits", PSK8_BITS_SAMPLES, {1}, {2}, {}, MISMATCH},
        DimsCase{"KnownInputNotOneInteger", QPSK_INTEGERS_SAMPLES, {1, 1}, {2, 1}, {}, MISMATCH}),
    caseName);

// Parameters that validation normally rejects, or that change after it: the callbacks divide
// by neither b nor N when they are zero, and never let a width overflow int32.
constexpr Setup ONE_POINT_BITS{SCHEME_GENERAL, 2, INPUT_BIT, 1, FRAME_BASED, 1};  // k = b = 0
// With k = 0 an empty input has exactly k elements, so the width comparison alone would accept it.
constexpr Setup ONE_POINT_BITS_SAMPLES{SCHEME_GENERAL, 2, INPUT_BIT, 1, FRAME_SAMPLE_BASED, 1};
constexpr Setup NO_SAMPLES{SCHEME_PSK, 8, INPUT_BIT, 0, FRAME_BASED};
// 12 % -3 is 0, so a remainder test alone would let this N through; the sign has to be checked as
// well.
constexpr Setup NEGATIVE_SAMPLES{SCHEME_PSK, 8, INPUT_BIT, -3, FRAME_BASED};
// 2^32 is positive and whole, so only its range can refuse it. It must be tested as a double,
// before any conversion to int32.
constexpr Setup HUGE_SAMPLES{SCHEME_PSK, 8, INPUT_BIT, 4294967296.0, FRAME_BASED};
constexpr Setup QAM_INTEGERS_N4{SCHEME_QAM, 16, INPUT_INTEGER, 4, FRAME_BASED};
// N = 1 leaves the OQPSK doubling as the only factor: 2^30 x 2 = 2^31 is one more than int32
// holds.
constexpr Setup OQPSK_INTEGERS_N1{SCHEME_OQPSK, 4, INPUT_INTEGER, 1, FRAME_BASED};
constexpr Setup QAM_BITS_N1{SCHEME_QAM, 16, INPUT_BIT, 1, FRAME_BASED};  // k = 4
constexpr Setup OQPSK_BITS_N1{SCHEME_OQPSK, 4, INPUT_BIT, 1, FRAME_BASED};

// Zero bits per symbol must be refused even for an empty input, although 0 is formally a multiple
// of 0. For the widths, 2^30 x 4 = 2^32 is too large, while (2^30 - 1) x 2 = 2147483646 is the
// largest even int32 and must still pass.
INSTANTIATE_TEST_SUITE_P(
    Unguarded, InputProposal,
    testing::Values(
        DimsCase{"NoBitsFrame", ONE_POINT_BITS, {3, 1}, {}, {}, BITS_NOT_MULTIPLE},
        DimsCase{"NoBitsEmptyFrame", ONE_POINT_BITS, {0, 1}, {}, {}, BITS_NOT_MULTIPLE},
        DimsCase{"NoBitsEmptySample", ONE_POINT_BITS_SAMPLES, {0}, {}, {}, SAMPLE_BITS},
        DimsCase{"NoBitsEmptyRow", ONE_POINT_BITS_SAMPLES, {1, 0}, {}, {}, SAMPLE_BITS},
        DimsCase{"ZeroSamplesPerSymbol", NO_SAMPLES, {12, 1}, {}, {}, BAD_SAMPLES_PER_SYMBOL},
        DimsCase{
            "NegativeSamplesPerSymbol", NEGATIVE_SAMPLES, {12, 1}, {}, {}, BAD_SAMPLES_PER_SYMBOL},
        DimsCase{
            "SamplesPerSymbolBeyondInt32", HUGE_SAMPLES, {12, 1}, {}, {}, BAD_SAMPLES_PER_SYMBOL},
        DimsCase{"OutputBeyondInt32", QAM_INTEGERS_N4, {1 << 30, 1}, {}, {}, OUTPUT_TOO_WIDE},
        DimsCase{
            "OqpskDoublingBeyondInt32", OQPSK_INTEGERS_N1, {1 << 30, 1}, {}, {}, OUTPUT_TOO_WIDE},
        DimsCase{"LargestOutputFits", OQPSK_INTEGERS_N1, {(1 << 30) - 1, 1}, {}, {2147483646, 1}}),
    caseName);

// Here b is a factor and not a divisor, so zero bits are no error: 4 / 1 x 0 gives an empty input.
// The range is judged on the final length: 1500000000 x 2 / 2 fits although the product before
// halving does not, so that step needs a wider type than int32.
INSTANTIATE_TEST_SUITE_P(
    Unguarded, OutputProposal,
    testing::Values(
        DimsCase{"ZeroSamplesPerSymbol", NO_SAMPLES, {12, 1}, {}, {}, BAD_SAMPLES_PER_SYMBOL},
        DimsCase{
            "NegativeSamplesPerSymbol", NEGATIVE_SAMPLES, {12, 1}, {}, {}, BAD_SAMPLES_PER_SYMBOL},
        DimsCase{"InputBeyondInt32", QAM_BITS_N1, {1 << 30, 1}, {}, {}, INPUT_TOO_WIDE},
        // q x b = 3e9 does not fit, but the halved OQPSK length does.
        DimsCase{"OqpskHalvedFits", OQPSK_BITS_N1, {1500000000, 1}, {}, {1500000000, 1}},
        DimsCase{"NoBitsGivesEmptyInput", ONE_POINT_BITS, {4, 1}, {}, {0, 1}}),
    caseName);

TEST(DimensionProposal, SampleBasedMatrixOfBitsBeyondInt32IsRejected) {
  // A scalar output whose recorded list claims 2^30 rows: rows x k would overflow.
  TestBlock block;
  configure(block, PSK8_BITS_SAMPLES);
  // Built by hand because proposalOf would make the width 2^30, which fails as not scalar before
  // the rows are looked at. With width 1 the callback goes on to 2^30 x 3.
  const Dims dims{1 << 30, 1};
  const DimsInfo proposal{1, 2, dims.data(), nullptr};
  mdlSetOutputPortDimensionInfo(block.record(), 0, &proposal);
  EXPECT_STREQ(block.error(), INPUT_TOO_WIDE);
  EXPECT_EQ(block.input().width, -1);
}

using Callback = void (*)(BlockRecord*, int32_t, const DimsInfo*);

// Lets one test body run against both callbacks; proposed() and opposite() turn the flag into the
// matching port.
struct Side {
  const char* name;
  Callback callback;
  bool proposesInput;
};

const Side SIDES[] = {{"input", mdlSetInputPortDimensionInfo, true},
                      {"output", mdlSetOutputPortDimensionInfo, false}};

// Returns a reference, so a test can set fields on the block's own record before the call.
PortRecord& proposed(TestBlock& block, const Side& side) {
  return side.proposesInput ? block.input() : block.output();
}

PortRecord& opposite(TestBlock& block, const Side& side) {
  return side.proposesInput ? block.output() : block.input();
}

TEST(DimensionProposal, PropagateDimsZeroOnlyRecords) {
  for (const Side& side : SIDES) {
    SCOPED_TRACE(side.name);
    TestBlock block;
    proposed(block, side).propagateDims = 0;
    // Three dimensions would be refused by either callback if the checks ran, so the missing error
    // shows that they did not.
    const Dims threeDims{2, 2, 2};
    const DimsInfo proposal = proposalOf(threeDims);
    side.callback(block.record(), 0, &proposal);
    EXPECT_EQ(shapeOf(proposed(block, side)), threeDims);
    EXPECT_EQ(block.error(), nullptr);
    EXPECT_EQ(opposite(block, side).width, -1);
  }
}

TEST(DimensionProposal, EngineRefusalEndsSilently) {
  for (const Side& side : SIDES) {
    SCOPED_TRACE(side.name);
    // The second list would earn a message of its own if it were judged, so silence for both shows
    // that the refusal ends the callback before the checks. The lists live until the loop ends,
    // which keeps the pointer in each proposal valid.
    for (const Dims& dims : {Dims{4, 1}, Dims{2, 2, 2}}) {
      TestBlock block;
      // Makes the engine's recording entries answer 0, a refusal.
      block.dimsAnswer = 0;
      const DimsInfo proposal = proposalOf(dims);
      side.callback(block.record(), 0, &proposal);
      EXPECT_EQ(block.error(), nullptr);
      EXPECT_EQ(proposed(block, side).width, -1);
      EXPECT_EQ(opposite(block, side).width, -1);
    }
  }
}

TEST(DimensionProposal, AbsentEntriesCountAsRecorded) {
  // Without entries the engine has recorded the port itself; the checks read that record.
  TestBlock block;
  block.removeDimensionEntries();
  // Stands for the engine's own recording, as no entry is left to write the port during the call.
  // Two columns make the check fail visibly.
  block.setInputDims({4, 2});
  const Dims dims{4, 2};
  const DimsInfo proposal = proposalOf(dims);
  mdlSetInputPortDimensionInfo(block.record(), 0, &proposal);
  EXPECT_STREQ(block.error(), INPUT_NOT_COLUMN);
}

// Counts recording calls without touching the proposal, which may be null.
struct RecordingLog {
  int calls = 0;
  const DimsInfo* last = nullptr;
};

// Serves as the entry for both ports. The engine context must point to a RecordingLog, since the
// cast cannot verify it.
int logProposal(BlockRecord* record, int32_t, const DimsInfo* dims) {
  auto* log = static_cast<RecordingLog*>(record->engineInfo->engineContext);
  ++log->calls;
  log->last = dims;
  // A non-zero answer means accepted; with 0 the callback would stop there and its handling of a
  // null proposal would go untested.
  return 1;
}

TEST(DimensionProposal, NullProposalIsRecordedAndNotChecked) {
  TestBlock block;
  RecordingLog log;
  block.info().engineContext = &log;
  block.info().setInputPortDimensionInfo = logProposal;
  block.info().setOutputPortDimensionInfo = logProposal;
  for (const Side& side : SIDES) {
    SCOPED_TRACE(side.name);
    // Resets the counts in place, so the engine context still points to the same object and each
    // side starts from zero calls.
    log = RecordingLog{};
    side.callback(block.record(), 0, nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last, nullptr);
    EXPECT_EQ(block.error(), nullptr);
  }
}

TEST(DimensionProposal, ProposalWithoutAListIsNotADimensionality) {
  for (const Side& side : SIDES) {
    SCOPED_TRACE(side.name);
    TestBlock block;
    // The engine refuses to record a list it cannot read; without its entry the block
    // judges the proposal itself.
    block.removeDimensionEntries();
    // The count of 2 would pass as a dimensionality by itself; the null list is what makes the
    // proposal unreadable.
    const DimsInfo proposal{4, 2, nullptr, nullptr};
    side.callback(block.record(), 0, &proposal);
    EXPECT_STREQ(block.error(), side.proposesInput ? INPUT_NOT_1D_OR_2D : OUTPUT_NOT_1D_OR_2D);
    EXPECT_EQ(opposite(block, side).width, -1);
  }
}

TEST(DimensionProposal, ReadsOnlyTheEntriesTheProposalHolds) {
  // The engine has recorded the input as 2-D, but the proposal lists one entry: its columns
  // count as 1 and nothing past the list is read (a sanitizer build catches a stray read).
  TestBlock block;
  configure(block, PSK8_BITS);
  block.removeDimensionEntries();
  block.setInputDims({12, 1});
  // Holds exactly one element, so reading a second one leaves the allocation. The recorded 2-D
  // shape is the lure: trusting its count for this list would do just that.
  const std::vector<int32_t> one{12};
  const DimsInfo proposal{12, 1, one.data(), nullptr};
  mdlSetInputPortDimensionInfo(block.record(), 0, &proposal);
  EXPECT_EQ(block.error(), nullptr);
}

TEST(DimensionProposal, KnownPortWithoutAListIsReadByItsWidth) {
  TestBlock block;
  configure(block, PSK8_BITS);
  // 12 bits / 3 x 4 = 16, so the width alone is enough to accept this output, and its null list
  // must not be followed.
  block.output().width = 16;
  block.output().numDims = 1;
  block.output().dims = nullptr;
  const Dims dims{12, 1};
  const DimsInfo proposal = proposalOf(dims);
  mdlSetInputPortDimensionInfo(block.record(), 0, &proposal);
  EXPECT_EQ(block.error(), nullptr);

  // The same proposal is made again on the same block. The first call left no error, so the
  // message found now comes from the changed width.
  block.output().width = 15;
  mdlSetInputPortDimensionInfo(block.record(), 0, &proposal);
  EXPECT_STREQ(block.error(), MISMATCH);
}

TEST(DimensionProposal, PortIndexOtherThanZeroIsIgnored) {
  for (const Side& side : SIDES) {
    SCOPED_TRACE(side.name);
    // Each port has only index 0, so the callback must return before recording: both widths stay
    // unset, and a negative index is treated like one that is too large.
    for (int32_t port : {1, -1}) {
      TestBlock block;
      const Dims dims{4, 1};
      const DimsInfo proposal = proposalOf(dims);
      side.callback(block.record(), port, &proposal);
      EXPECT_EQ(block.error(), nullptr);
      EXPECT_EQ(block.input().width, -1);
      EXPECT_EQ(block.output().width, -1);
    }
  }
}

}  // namespace
