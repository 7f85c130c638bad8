// The block's static configuration: what mdlConfigureSizes declares and where it stops,
// the checks that close propagation (flag 101), the refusing stubs, and the sizes vector
// that a command-line query returns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "block/framework/configuration.h"
#include "block/framework/sizes_query.h"
#include "block/rules/work_widths.h"
#include "host/call_scope.h"
#include "quarnelflux/scheme_traits.h"
#include "support/test_block.h"

namespace {

using qftest::TestBlock;

// A count that the configuration does not write, so finding it afterwards proves that the step was
// not reached.
constexpr int32_t UNTOUCHED = 99;

// A record as the engine hands it over: earlier values that the configuration must replace
// or keep, so that each write shows.
void presetEngineValues(TestBlock& block) {
  // The options and the attributes start with a bit the configuration does not set itself. Whether
  // that bit survives tells overwriting from merging.
  block->sizes[SIZES_NUM_SAMPLE_TIMES] = UNTOUCHED;
  block->sizes[SIZES_OPTIONS] = 0x40;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) block->paramAttributes[i] = 0x4;
  // Both ports get the same values, each different from what a declaration writes, apart from the
  // output's contiguity, which must stay 0.
  for (PortRecord* port : {&block.input(), &block.output()}) {
    port->complex = 7;
    port->dataTypeId = 3;
    port->offset = 0.25;
    port->sampleTime = 2.0;
    port->bufferReuse = 3;
    port->requireContiguous = 0;
    port->directFeedthrough = 0;
  }
  block.setInputDims({4, 1});
  block.setOutputDims({4, 1});
}

TEST(ConfigureSizes, DeclaresParametersPortsAndWorkVectors) {
  TestBlock block;
  presetEngineValues(block);
  mdlConfigureSizes(block.record());
  ASSERT_EQ(block.error(), nullptr);

  EXPECT_EQ(block->sizes[SIZES_NUM_PARAMS], 12);
  EXPECT_EQ(block->sizes[SIZES_NUM_SAMPLE_TIMES], -1);
  EXPECT_EQ(block->sizes[SIZES_NUM_INPUT_PORTS], 1);
  EXPECT_EQ(block->sizes[SIZES_NUM_OUTPUT_PORTS], 1);
  EXPECT_EQ(block->sizes[SIZES_OPTIONS], 2);  // stored whole
  EXPECT_EQ(block->numWorkVectors, -1);
  // Attributes are merged, unlike the options: the earlier 0x4 stays and bit 0 is added, giving
  // 0x5.
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) EXPECT_EQ(block->paramAttributes[i], 0x5u) << i;

  const PortRecord& in = block.input();
  EXPECT_EQ(in.width, -1);
  EXPECT_EQ(in.numDims, -1);
  EXPECT_EQ(in.frameData, FRAME_UNRESOLVED);
  EXPECT_EQ(in.directFeedthrough, 1);
  EXPECT_EQ(in.complex, 0);
  EXPECT_EQ(in.sampleTime, -1.0);
  EXPECT_EQ(in.bufferReuse, 0);
  EXPECT_EQ(in.requireContiguous, 1);

  const PortRecord& out = block.output();
  EXPECT_EQ(out.width, -1);
  EXPECT_EQ(out.numDims, -1);
  EXPECT_EQ(out.frameData, FRAME_UNRESOLVED);
  EXPECT_EQ(out.complex, 1);
  EXPECT_EQ(out.sampleTime, -1.0);
  EXPECT_EQ(out.bufferReuse, 0);
  EXPECT_EQ(out.requireContiguous, 0);  // an input setting only

  // The configuration does not declare a data type or an offset, so the preset values must come
  // through unchanged.
  for (const PortRecord* port : {&in, &out}) {
    EXPECT_EQ(port->dataTypeId, 3);
    EXPECT_EQ(port->offset, 0.25);
  }
}

// A wrong count is the engine's to report: not even the parameters are looked at.
TEST(ConfigureSizes, StopsSilentlyOnAWrongParameterCount) {
  // One parameter too few and one too many around the expected 12.
  for (int count : {11, 13}) {
    TestBlock block;
    presetEngineValues(block);
    // This value would not pass validation, so the null error below shows that validation did not
    // run.
    block.setParam(PARAM_INPUT_TYPE, 0.0);
    block.setParamCount(count);
    mdlConfigureSizes(block.record());
    EXPECT_EQ(block.error(), nullptr) << count;
    // The expected count is stored before the comparison, which lets the engine see the 12 it
    // should report against.
    EXPECT_EQ(block->sizes[SIZES_NUM_PARAMS], 12) << count;
    EXPECT_EQ(block->sizes[SIZES_NUM_SAMPLE_TIMES], UNTOUCHED) << count;
    EXPECT_EQ(block->sizes[SIZES_NUM_INPUT_PORTS], 0) << count;
  }
}

TEST(ConfigureSizes, LeavesTheValidationMessageAndDeclaresNothing) {
  TestBlock block;
  presetEngineValues(block);
  // Validation comes after the count check and before the first declaration, so one bad value
  // leaves everything but the parameter count as it was.
  block.setParam(PARAM_SAMPLES_PER_SYMBOL, 0.0);
  mdlConfigureSizes(block.record());
  EXPECT_STREQ(block.error(),
               "Samples per symbol parameter must be a scalar positive real integer value");
  EXPECT_EQ(block->sizes[SIZES_NUM_PARAMS], 12);
  EXPECT_EQ(block->sizes[SIZES_NUM_SAMPLE_TIMES], UNTOUCHED);
  EXPECT_EQ(block->sizes[SIZES_NUM_INPUT_PORTS], 0);
  // The preset leaves the frame setting alone, so this is the record's initial value. A declared
  // port would show FRAME_UNRESOLVED.
  EXPECT_EQ(block.input().frameData, FRAME_BASED);
}

// How far the configuration got, by the last of its effects that shows.
enum Reached { SAMPLE_TIMES, INPUT_PORT, OUTPUT_PORT, WORK_VECTORS, OPTIONS, ATTRIBUTES };

// Looks for the latest effect first, because a later step implies the earlier ones. A new step in
// mdlConfigureSizes needs its test at the matching place in this chain.
Reached reached(TestBlock& block) {
  // The null test comes first, since one of the cases takes the attribute array away.
  if (block->paramAttributes != nullptr && (block->paramAttributes[0] & 1u) != 0) {
    return ATTRIBUTES;
  }
  if (block->sizes[SIZES_OPTIONS] == 2) return OPTIONS;
  if (block->numWorkVectors == -1) return WORK_VECTORS;
  if (block.output().frameData == FRAME_UNRESOLVED) return OUTPUT_PORT;
  if (block.input().frameData == FRAME_UNRESOLVED) return INPUT_PORT;
  return SAMPLE_TIMES;
}

// A result of 0 is how these entries say no. Three functions are needed because the entries differ
// in signature.
int refuse(void*, int32_t) {
  return 0;
}
int refuseDims(BlockRecord*, int32_t, const DimsInfo*) {
  return 0;
}
int refuseWorkVectors(BlockRecord*, int32_t) {
  return 0;
}

// The engine function spoils one entry of a fresh record, and expected names the last step whose
// effect must still show.
struct Stop {
  std::string name;
  std::function<void(TestBlock&)> engine;
  Reached expected;
};

TEST(ConfigureSizes, StopsWhereTheEngineRefuses) {
  // A null entry for a count stops the configuration just as a refusal does. Each row stops one
  // step after the state it expects: a refused output count, for example, leaves the input port
  // declared. Missing attribute words skip nothing but the attributes, as they are written last.
  const std::vector<Stop> stops = {
      {"input count refused", [](TestBlock& b) { b->setNumInputPorts = refuse; }, SAMPLE_TIMES},
      {"no input count entry", [](TestBlock& b) { b->setNumInputPorts = nullptr; }, SAMPLE_TIMES},
      {"input dimensions refused", [](TestBlock& b) { b.dimsAnswer = 0; }, SAMPLE_TIMES},
      {"output count refused", [](TestBlock& b) { b->setNumOutputPorts = refuse; }, INPUT_PORT},
      {"output dimensions refused",
       [](TestBlock& b) { b.info().setOutputPortDimensionInfo = refuseDims; }, INPUT_PORT},
      {"no work-vector entry", [](TestBlock& b) { b->setNumWorkVectors = nullptr; }, OUTPUT_PORT},
      {"work-vector count refused", [](TestBlock& b) { b->setNumWorkVectors = refuseWorkVectors; },
       OUTPUT_PORT},
      {"no attribute words", [](TestBlock& b) { b->paramAttributes = nullptr; }, OPTIONS},
      {"nothing refused", [](TestBlock&) {}, ATTRIBUTES},
  };
  for (const Stop& stop : stops) {
    // A new block for each row, so that effects of one configuration cannot pass for those of the
    // next.
    TestBlock block;
    stop.engine(block);
    mdlConfigureSizes(block.record());
    // A refusal adds no message of the block's own.
    EXPECT_EQ(block.error(), nullptr) << stop.name;
    // The sample-time count is written before the first engine call, so it holds in each row, even
    // the earliest stop.
    EXPECT_EQ(block->sizes[SIZES_NUM_SAMPLE_TIMES], -1) << stop.name;
    EXPECT_EQ(reached(block), stop.expected) << stop.name;
  }
}

// Missing dimension entries are no refusal, in contrast to missing count entries. The remaining
// port settings are still declared, and the widths 4 and 8 stay as set.
TEST(ConfigureSizes, SetsBothPortsWithoutDimensionEntries) {
  TestBlock block;
  block.setInputDims({4, 1});
  block.setOutputDims({8, 1});
  block.removeDimensionEntries();
  mdlConfigureSizes(block.record());
  EXPECT_EQ(reached(block), ATTRIBUTES);
  EXPECT_EQ(block.input().width, 4);
  EXPECT_EQ(block.output().width, 8);
  EXPECT_EQ(block.input().sampleTime, -1.0);
  EXPECT_EQ(block.output().complex, 1);
}

// Sizes fixed by an earlier compilation are about to be declared afresh: only the values
// are validated, so a new M-ary number is not refused as a change during a run.
TEST(ConfigureSizes, RecompilesARecordThatStillHoldsWorkVectors) {
  TestBlock block;
  // The record gets just a pointer to this array, so it has to live until mdlConfigureSizes
  // returns.
  std::array<WorkVectorRecord, NUM_WORK_VECTORS> vectors{};
  // The table is 16 wide while the M-ary number becomes 64, a mismatch that would matter if sizes
  // were compared. The storage pointer is null, so nothing may read the table either.
  vectors[WORK_CONSTELLATION] = {16, TYPE_DOUBLE, 1, nullptr, "constellation"};
  block->workVectors = vectors.data();
  block->numWorkVectors = NUM_WORK_VECTORS;
  block.setParam(PARAM_M_ARY, 64.0);
  mdlConfigureSizes(block.record());
  EXPECT_EQ(block.error(), nullptr);
  EXPECT_EQ(reached(block), ATTRIBUTES);
}

constexpr const char* SAMPLE_TIME_FAILED = "Sample time propagation failed.";
constexpr const char* WIDTH_FAILED = "Port width propagation failed.";

TEST(ConfigureSampleTimes, ChecksSampleTimesBeforeWidths) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double inputTime, outputTime;
    int32_t inputWidth, outputWidth;
    const char* expected;
  };
  // Exactly -1 counts as unresolved, so -2, 0 and NaN pass. The third row fails both checks and
  // must give the sample-time message, which proves the order. The last row shows that the two
  // ports need not agree in rate or width.
  const Case cases[] = {
      {-1.0, 1.0, 4, 4, SAMPLE_TIME_FAILED},
      {1.0, -1.0, 4, 4, SAMPLE_TIME_FAILED},
      {-1.0, 1.0, 4, -1, SAMPLE_TIME_FAILED},
      {1.0, 1.0, 4, -1, WIDTH_FAILED},
      {1.0, 1.0, -1, 4, WIDTH_FAILED},
      {-2.0, 1.0, 4, 4, nullptr},
      {0.0, NaN, 4, 4, nullptr},
      {1.0, 0.125, 2, 1, nullptr},
  };
  for (const Case& c : cases) {
    TestBlock block;
    block.input().sampleTime = c.inputTime;
    block.output().sampleTime = c.outputTime;
    block.input().width = c.inputWidth;
    block.output().width = c.outputWidth;
    mdlConfigureSampleTimes(block.record());
    EXPECT_STREQ(block.error(), c.expected)
        << c.inputTime << " " << c.outputTime << " " << c.inputWidth << " " << c.outputWidth;
  }
}

TEST(ConfigureSampleTimes, ConfirmsInTheFlagsAndChangesNothingElse) {
  // Starts from no flags, from pending, and from already confirmed. The extra bit in the last two
  // cases must survive.
  for (int32_t before : {0, FLAG_SAMPLE_TIMES_PENDING | FLAG_DIMENSION_MODE,
                         FLAG_SAMPLE_TIMES_CONFIRMED | FLAG_PORT_COUNTS_DECLARED}) {
    TestBlock block;
    block.setInputDims({2, 1});
    block.setOutputDims({1, 1});
    block.input().sampleTime = 1.0;
    block.output().sampleTime = 0.5;
    block->sizes[SIZES_FLAGS] = before;
    mdlConfigureSampleTimes(block.record());
    EXPECT_EQ(block.error(), nullptr);
    // Pending is cleared and confirmed is set; repeating the call on a confirmed record changes
    // nothing.
    EXPECT_EQ(block->sizes[SIZES_FLAGS],
              (before & ~FLAG_SAMPLE_TIMES_PENDING) | FLAG_SAMPLE_TIMES_CONFIRMED);
    EXPECT_EQ(block->sizes[SIZES_NUM_SAMPLE_TIMES], 0);
    EXPECT_EQ(block.input().sampleTime, 1.0);
  }
}

TEST(ConfigureSampleTimes, ReportsARecordWithoutPorts) {
  TestBlock block;
  // Without a port array there are no sample times to read, so the check must report failure
  // instead of following the null pointer.
  block->inputPorts = nullptr;
  mdlConfigureSampleTimes(block.record());
  EXPECT_STREQ(block.error(), SAMPLE_TIME_FAILED);
}

TEST(Stubs, RefuseZeroCrossingsAndVariableHitsAndOtherwiseDoNothing) {
  TestBlock block;
  mdlStart(block.record());
  mdlFinish(block.record());
  // Checked before the two refusing stubs run, since they leave a message in the same field.
  EXPECT_EQ(block.error(), nullptr);
  zeroCrossingsUnsupported(block.record());
  EXPECT_STREQ(block.error(),
               "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have "
               "a mdlZeroCrossings routine");
  // The second message replaces the first, as no reset happens in between.
  varHitUnsupported(block.record());
  EXPECT_STREQ(block.error(),
               "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT "
               "and add a mdlGetTimeOfNextVarHit routine");
}

// The command-line query makes its own sizes-only record: ports are declared, but it has no
// work-vector entry, so no options but the query's own bit and no attributes.
class SizesQueryVector : public ::testing::Test {
 protected:
  // Takes the parameters by value, so the arrays stay alive while rhs lends their raw pointers to
  // the query.
  std::vector<double> query(std::vector<qfhost::ArrayPtr> params) {
    auto empty = qfhost::makeDoubleArray(0, 0, nullptr);
    auto flag = qfhost::makeScalar(0.0);
    // Four leading arguments come before the parameters: three empty ones and the flag 0.
    std::vector<const zyArray*> rhs = {empty.get(), empty.get(), empty.get(), flag.get()};
    for (const auto& p : params) rhs.push_back(p.get());
    zyArray* lhs[1] = {nullptr};
    sizesQuery(1, lhs, static_cast<int>(rhs.size()), rhs.data());
    EXPECT_NE(lhs[0], nullptr);
    // An ASSERT macro cannot be used in a function that returns a value, so the null case is
    // reported above and left here by hand.
    if (lhs[0] == nullptr) return {};
    EXPECT_EQ(zyGetNumberOfElements(lhs[0]), 38u);
    const double* data = zyGetPr(lhs[0]);
    return std::vector<double>(data, data + 38);
  }

  // The order must follow the PARAM_ indices, because tests replace entries by index. Nine
  // scalars, two vectors and a last scalar make twelve.
  static std::vector<qfhost::ArrayPtr> validParams() {
    std::vector<qfhost::ArrayPtr> params;
    for (double v : {16.0, 1.0, 2.0, 2.0, 2.0, 1.0, 1.0, 0.0, 1.0}) {
      params.push_back(qfhost::makeScalar(v));
    }
    const double real[] = {1, 0, -1, 0};
    const double imag[] = {0, 1, 0, -1};
    params.push_back(qfhost::makeDoubleArray(1, 4, real));
    params.push_back(qfhost::makeDoubleArray(1, 4, imag));
    params.push_back(qfhost::makeScalar(4.0));
    return params;
  }

  // Entries not named must be 0, so a value written to an unexpected place fails the comparison
  // too.
  static std::vector<double> expectedVector(std::initializer_list<std::pair<int, double>> set) {
    std::vector<double> vector(38, 0.0);
    for (const auto& [entry, value] : set) vector[entry] = value;
    return vector;
  }

  // As a member it exists before the test body creates its first array and until that body has
  // ended.
  qfhost::CallScope scope_;
};

TEST_F(SizesQueryVector, TwelveValidParameters) {
  // Entries 2, 3, 6 and 31 appear once the configuration has got past validation. Entries 7, 19
  // and 23 are there in any case, as the two failing queries below show.
  EXPECT_EQ(query(validParams()),
            expectedVector({{2, 1}, {3, 1}, {6, -1}, {7, 12}, {19, 5200229}, {23, 8192}, {31, 2}}));
}

TEST_F(SizesQueryVector, ElevenParameters) {
  auto params = validParams();
  // With eleven parameters the query still answers with the expected count of 12.
  params.pop_back();
  EXPECT_EQ(query(std::move(params)), expectedVector({{7, 12}, {19, 5200229}, {23, 8192}}));
}

TEST_F(SizesQueryVector, TwelveParametersFailingValidation) {
  auto params = validParams();
  params[PARAM_MOD_SCHEME] = qfhost::makeScalar(LAST_SCHEME + 1.0);
  // Same result as for a wrong count: the vector has no place for the validation message, and no
  // ports were declared.
  EXPECT_EQ(query(std::move(params)), expectedVector({{7, 12}, {19, 5200229}, {23, 8192}}));
}

TEST_F(SizesQueryVector, EmptyParametersAreExemptInTheQuery) {
  auto params = validParams();
  // The result must equal that of twelve valid parameters, so empty values do not stop the
  // configuration here.
  for (int i : {PARAM_M_ARY, PARAM_AVG_POWER, PARAM_PHASE_OFFSET, PARAM_SAMPLES_PER_SYMBOL}) {
    params[i] = qfhost::makeDoubleArray(0, 0, nullptr);
  }
  EXPECT_EQ(query(std::move(params)),
            expectedVector({{2, 1}, {3, 1}, {6, -1}, {7, 12}, {19, 5200229}, {23, 8192}, {31, 2}}));
}

}  // namespace
