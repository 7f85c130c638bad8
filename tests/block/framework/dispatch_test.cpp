/*
 * Checks how a direct call's flag is read and where it leads: to a method slot of the record, to
 * one of the block's own callbacks, to a fixed message or to the invalid-flag error. DirectCall
 * builds a bare record with recognisable arguments, a test puts a spy into a slot, and run returns
 * the error text the dispatch left behind. A spy finds its SpyLog through engineContext, so that
 * pointer must be set before the call and the log must outlive it. Tests that need working ports
 * or work vectors use TestBlock instead.
 */
#include "block/framework/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "block/rules/work_widths.h"
#include "host/call_scope.h"
#include "support/test_block.h"

namespace {

// What a slot was called with. The spies find it through the engine's context.
struct SpyLog {
  // Ports, values and times start at 0, which none of the CALL_ constants equals, so an argument
  // that was not passed on shows up.
  int calls = 0;
  int32_t port = 0, value = 0;
  double sampleTime = 0, offset = 0;
  const DimsInfo* dims = nullptr;
};

// The cast holds only if engineContext points to a SpyLog. Slots are plain function pointers and
// cannot capture a log, hence this detour.
SpyLog& logOf(BlockRecord* record) {
  return *static_cast<SpyLog*>(record->engineInfo->engineContext);
}
void blockSpy(BlockRecord* record) {
  ++logOf(record).calls;
}
void valueSpy(BlockRecord* record, int32_t port, int32_t value) {
  SpyLog& log = logOf(record);
  ++log.calls;
  log.port = port;
  log.value = value;
}
void dimsSpy(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  SpyLog& log = logOf(record);
  ++log.calls;
  log.port = port;
  log.dims = dims;
}
void sampleTimeSpy(BlockRecord* record, int32_t port, double sampleTime, double offset) {
  SpyLog& log = logOf(record);
  ++log.calls;
  log.port = port;
  log.sampleTime = sampleTime;
  log.offset = offset;
}
// Separate from blockSpy because the outputs slot has a second parameter.
void outputsSpy(BlockRecord* record, int32_t) {
  ++logOf(record).calls;
}

// All four differ, so arguments passed in the wrong order would be noticed.
constexpr int32_t CALL_PORT = 3;
constexpr int32_t CALL_VALUE = 5;
constexpr double CALL_SAMPLE_TIME = 0.25;
constexpr double CALL_OFFSET = 0.125;

// A bare engine record carrying the arguments of a direct call.
struct DirectCall {
  // The record and the engine info point to members of this same object. A copy would still point
  // into the original, so tests build each instance in place.
  SpyLog log;
  int32_t dimsList[2] = {4, 2};
  // Eight elements as 4 by 2. It points to dimsList, which is declared first and therefore
  // initialised first.
  DimsInfo dims{8, 2, dimsList, nullptr};
  EngineInfo info{};
  ExtraMethods extra{};
  BlockRecord record{};

  explicit DirectCall(bool dimensionMode = false) {
    info.callValue = CALL_VALUE;
    info.callSampleTime = CALL_SAMPLE_TIME;
    info.callOffset = CALL_OFFSET;
    info.callDims = &dims;
    info.engineContext = &log;
    record.engineInfo = &info;
    record.extraMethods = &extra;
    // The port number travels in the sizes vector, while the other arguments travel in the engine
    // info.
    record.sizes[SIZES_CALL_PORT] = CALL_PORT;
    if (dimensionMode) record.sizes[SIZES_FLAGS] = FLAG_DIMENSION_MODE;
  }
  std::string run(int32_t flag) {
    dispatchDirectCall(&record, flag);
    // A null status becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    return record.errorStatus != nullptr ? record.errorStatus : "";
  }
};

// Tells the test which recorded arguments belong to a slot's signature.
enum class Args { BLOCK, VALUE, DIMS, SAMPLE_TIME };

// The install function fills exactly one slot; the lambdas in the table capture nothing and so
// convert to a plain function pointer. dimensionMode is true for the slots that take a DimsInfo.
struct SlotCase {
  int32_t flag;
  void (*install)(MethodSlots&, ExtraMethods&);
  Args args;
  std::string unexpected;
  bool dimensionMode = false;
  // GoogleTest finds this function by argument-dependent lookup and prints the flag instead of the
  // bytes of the struct.
  friend void PrintTo(const SlotCase& c, std::ostream* os) { *os << "flag " << c.flag; }
};

class SlotFlags : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotFlags, ReachTheirSlotOrReportTheUnexpectedCall) {
  const SlotCase& c = GetParam();
  {
    DirectCall empty(c.dimensionMode);
    EXPECT_EQ(empty.run(c.flag), c.unexpected);
    DirectCall noExtraTable(c.dimensionMode);
    // Slots in the extra table can lack the whole table. That must give the same message as an
    // empty slot, not a read through null.
    noExtraTable.record.extraMethods = nullptr;
    EXPECT_EQ(noExtraTable.run(c.flag), c.unexpected);
  }
  // Only this one slot is filled: reaching it proves which slot the flag names.
  DirectCall call(c.dimensionMode);
  c.install(call.record.methods, call.extra);
  EXPECT_EQ(call.run(c.flag), "");
  ASSERT_EQ(call.log.calls, 1);
  switch (c.args) {
    case Args::BLOCK:
      // blockSpy records no port, so these cases must skip the port check after the switch.
      return;
    case Args::VALUE:
      EXPECT_EQ(call.log.value, CALL_VALUE);
      break;
    case Args::DIMS:
      // Compares addresses: the slot receives the engine's own DimsInfo, not a copy.
      EXPECT_EQ(call.log.dims, &call.dims);
      break;
    case Args::SAMPLE_TIME:
      EXPECT_EQ(call.log.sampleTime, CALL_SAMPLE_TIME);
      EXPECT_EQ(call.log.offset, CALL_OFFSET);
      break;
  }
  EXPECT_EQ(call.log.port, CALL_PORT);
}

// Covers the flags that call a slot with the engine's arguments; those with special handling have
// tests of their own further down. The flag also serves as the name suffix, so it may occur only
// once here.
INSTANTIATE_TEST_SUITE_P(
    Table, SlotFlags,
    ::testing::Values(
        SlotCase{111, [](MethodSlots& m, ExtraMethods&) { m.setWorkWidths = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlSetWorkWidths"},
        SlotCase{112, [](MethodSlots& m, ExtraMethods&) { m.checkParameters = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlCheckParameters"},
        SlotCase{113, [](MethodSlots& m, ExtraMethods&) { m.inputPortDataType = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetInputPortDataType"},
        SlotCase{114, [](MethodSlots& m, ExtraMethods&) { m.outputPortDataType = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetOutputPortDataType"},
        SlotCase{115, [](MethodSlots& m, ExtraMethods&) { m.inputPortShape.width = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetInputPortWidth"},
        SlotCase{116, [](MethodSlots& m, ExtraMethods&) { m.outputPortShape.width = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetOutputPortWidth"},
        SlotCase{118, [](MethodSlots& m, ExtraMethods&) { m.processParameters = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlProcessParameters"},
        SlotCase{120, [](MethodSlots& m, ExtraMethods&) { m.inputPortComplexSignal = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetInputPortComplexSignal"},
        SlotCase{121, [](MethodSlots& m, ExtraMethods&) { m.outputPortComplexSignal = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetOutputPortComplexSignal"},
        SlotCase{122, [](MethodSlots& m, ExtraMethods&) { m.inputPortSampleTime = sampleTimeSpy; },
                 Args::SAMPLE_TIME, "Unexpected call to mdlSetInputPortSampleTime"},
        SlotCase{123, [](MethodSlots& m, ExtraMethods&) { m.outputPortSampleTime = sampleTimeSpy; },
                 Args::SAMPLE_TIME, "Unexpected call to mdlSetOutputPortSampleTime"},
        SlotCase{126, [](MethodSlots& m, ExtraMethods&) { m.inputPortShape.dims = dimsSpy; },
                 Args::DIMS, "Unexpected call to mdlSetInputPortDimensionInfo", true},
        SlotCase{127, [](MethodSlots& m, ExtraMethods&) { m.outputPortShape.dims = dimsSpy; },
                 Args::DIMS, "Unexpected call to mdlSetOutputPortDimensionInfo", true},
        SlotCase{128, [](MethodSlots&, ExtraMethods& e) { e.inputPortFrameData = valueSpy; },
                 Args::VALUE, "Unexpected call to mdlSetInputPortFrameData"},
        SlotCase{131, [](MethodSlots&, ExtraMethods& e) { e.defaultPortDimensionInfo = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlSetDefaultPortDimensionInfo"},
        SlotCase{132, [](MethodSlots&, ExtraMethods& e) { e.defaultPortDataTypes = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlSetDefaultPortDataTypes"},
        SlotCase{133, [](MethodSlots&, ExtraMethods& e) { e.defaultPortComplexSignals = blockSpy; },
                 Args::BLOCK, "Unexpected call to mdlSetDefaultPortComplexSignals"}),
    [](const auto& param) { return std::to_string(param.param.flag); });

TEST(DimensionModeGating, ClosesTheShapeSlotsOfTheOtherMode) {
  // The width slots belong to records out of dimension mode and the dimension slots to records in
  // it. Each row asks for the form that its mode excludes.
  struct {
    int32_t flag;
    bool dimensionMode;
    std::string message;
  } cases[] = {
      {115, true, "Unexpected call to mdlSetInputPortWidth"},
      {116, true, "Unexpected call to mdlSetOutputPortWidth"},
      {126, false, "Unexpected call to mdlSetInputPortDimensionInfo"},
      {127, false, "Unexpected call to mdlSetOutputPortDimensionInfo"},
  };
  for (const auto& c : cases) {
    DirectCall call(c.dimensionMode);
    // Every shape slot filled: the mode alone decides.
    call.record.methods.inputPortShape = {valueSpy, dimsSpy};
    call.record.methods.outputPortShape = {valueSpy, dimsSpy};
    call.record.sizes[SIZES_FLAGS] |= 0x800;  // other bits do not count
    EXPECT_EQ(call.run(c.flag), c.message);
    // The message alone would not rule out that the spy also ran.
    EXPECT_EQ(call.log.calls, 0) << c.flag;
  }
}

TEST(DimensionModeGating, AQueriedRecordOutOfDimensionModeNeverGetsAWidthIntoADimsSlot) {
  // The sizes query fills only the dimensions form; an engine that clears the mode bit
  // afterwards is told the width call is unexpected.
  DirectCall call;
  fillMethodSlots(&call.record);
  EXPECT_EQ(call.run(115), "Unexpected call to mdlSetInputPortWidth");
  // Cleared so that the second result can come only from the second call.
  call.record.errorStatus = nullptr;
  EXPECT_EQ(call.run(116), "Unexpected call to mdlSetOutputPortWidth");
}

TEST(FixedMessages, ComeFromTheFlagsWithoutSlots) {
  struct {
    int32_t flag;
    std::string message;
  } cases[] = {
      {103,
       "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
       "mdlGetTimeOfNextVarHit routine"},
      {108,
       "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
       "mdlZeroCrossings routine"},
  };
  for (const auto& c : cases) {
    DirectCall call;
    // Even filled slots must not be called, as these two flags answer with a fixed text.
    call.record.methods.timeOfNextVarHit = blockSpy;
    call.record.methods.zeroCrossings = blockSpy;
    EXPECT_EQ(call.run(c.flag), c.message);
    EXPECT_EQ(call.log.calls, 0);
  }
}

TEST(InvalidFlags, NameNoCallback) {
  // The neighbours of the valid range, the gaps inside it, and negative and extreme values.
  for (int32_t flag : {0, 1, 100, 105, 106, 109, 110, 119, 124, 125, 129, 130, 134, -1, -2,
                       INT32_MIN, INT32_MAX}) {
    DirectCall call;
    // With the slots filled as the block fills them, the message cannot be due to an empty slot.
    fillMethodSlots(&call.record);
    EXPECT_EQ(call.run(flag), "Invalid flag encountered in tavrodyn") << flag;
  }
}

TEST(Flag107, ChangesNothing) {
  DirectCall call;
  fillMethodSlots(&call.record);
  // An earlier error makes the test stricter, because the call may neither clear nor replace it.
  call.record.errorStatus = "earlier";
  BlockRecord before;
  // Copies the raw bytes, padding included, so that memcmp is meaningful. The comparison covers
  // the record itself and not the data its pointers lead to.
  std::memcpy(&before, &call.record, sizeof before);
  EXPECT_EQ(call.run(107), "earlier");
  EXPECT_EQ(std::memcmp(&before, &call.record, sizeof before), 0);
}

TEST(Flag117, OnlyTestsTheStartSlot) {
  DirectCall empty;
  // An empty slot gives the message and a filled one gives none, but in neither case is the start
  // callback run.
  EXPECT_EQ(empty.run(117), "Unexpected call to mdlStart");
  DirectCall filled;
  filled.record.methods.start = blockSpy;
  EXPECT_EQ(filled.run(117), "");
  EXPECT_EQ(filled.log.calls, 0);
}

TEST(OwnCallbacks, Flag101RunsTheBlocksSampleTimeCheckWhateverTheSlotHolds) {
  qftest::TestBlock block;
  SpyLog log;
  block.info().engineContext = &log;
  block->methods.configureSampleTimes = blockSpy;
  // Resolved widths and sample times on both ports let the block's check pass, so the confirmed
  // flag can serve as proof that it ran.
  for (PortRecord* port : {&block.input(), &block.output()}) {
    port->width = 4;
    port->sampleTime = 1.0;
  }
  dispatchDirectCall(block.record(), 101);
  EXPECT_EQ(block.error(), nullptr);
  // The slot was filled with a spy, and it must stay uncalled.
  EXPECT_EQ(log.calls, 0);
  EXPECT_NE(block->sizes[SIZES_FLAGS] & FLAG_SAMPLE_TIMES_CONFIRMED, 0);
}

TEST(OwnCallbacks, Flag102TestsTheSlotThenRunsTheBlocksInitialConditions) {
  qftest::TestBlock empty;
  // An empty slot is refused even though the block's own function would be available.
  dispatchDirectCall(empty.record(), 102);
  EXPECT_STREQ(empty.error(), "Unexpected call to mdlInitializeConditions");

  qftest::TestBlock block;
  // The callback writes the table and the phase into work vectors, so these must exist before the
  // dispatch.
  ASSERT_TRUE(block.declareWorkVectors());
  SpyLog log;
  block.info().engineContext = &log;
  // The slot only has to be non-null; what it points to is not what runs.
  block->methods.initializeConditions = blockSpy;
  dispatchDirectCall(block.record(), 102);
  EXPECT_EQ(block.error(), nullptr);
  EXPECT_EQ(log.calls, 0);
  // The block's own callback built the 16-point table.
  const double* table = block.work<double>(WORK_CONSTELLATION);
  // The squared magnitude of the first point, which is nonzero once a table has been built.
  EXPECT_NE(table[0] * table[0] + table[1] * table[1], 0.0);
}

TEST(OwnCallbacks, Flag104RunsTheBlocksOutputsAndNeverTheSlot) {
  DirectCall call;
  call.record.methods.outputs = outputsSpy;
  EXPECT_EQ(call.run(104), "");  // no ports yet: nothing to write, nothing to report
  EXPECT_EQ(call.log.calls, 0);
}

TEST(OutputTask, IsMinusTwoOnlyForCallPortMinusTwo) {
  struct {
    // The neighbours -1 and 0 and the extreme INT32_MIN all give task 0, so neither a sign test
    // nor a range test would do in place of the comparison with -2.
    int32_t callPort, task;
  } cases[] = {{-2, -2}, {3, 0}, {0, 0}, {-1, 0}, {INT32_MIN, 0}};
  for (const auto& c : cases) EXPECT_EQ(outputTask(c.callPort), c.task) << c.callPort;
}

TEST(DirectCallFlag, IsTheTruncatedFirstRealElementOfTheFourthArgument) {
  qfhost::CallScope scope;
  // Truncation goes toward zero: 111.9 gives 111 and -1.5 gives -1. The range applies to the
  // truncated value, so 2147483647.5 still fits as INT32_MAX, while 3e9 gives 0.
  struct {
    double value;
    int32_t flag;
  } cases[] = {
      {111.0, 111},
      {111.9, 111},
      {-0.0, 0},
      {-1.5, -1},
      // Values that fit no int32 name no callback.
      {std::nan(""), 0},
      {3e9, 0},
      {-3e9, 0},
      {INFINITY, 0},
      {2147483647.5, INT32_MAX},
      {-2147483648.5, INT32_MIN},
  };
  for (const auto& c : cases) {
    qfhost::ArrayPtr flag = qfhost::makeScalar(c.value);
    const zyArray* rhs[4] = {nullptr, nullptr, nullptr, flag.get()};
    EXPECT_EQ(directCallFlag(4, rhs), c.flag) << c.value;
  }
  // The second element must have no influence: the row gives 113.
  const double two[2] = {113, 999};
  qfhost::ArrayPtr row = qfhost::makeDoubleArray(1, 2, two);
  qfhost::ArrayPtr empty = qfhost::makeDoubleArray(0, 0, nullptr);
  // An array of class int32 gives 0, since the flag is taken from real double data.
  qfhost::ArrayPtr int32Flag(zyCreateNumericMatrix(1, 1, ZY_INT32_CLASS, ZY_REAL));
  const zyArray* withRow[4] = {nullptr, nullptr, nullptr, row.get()};
  const zyArray* withEmpty[4] = {nullptr, nullptr, nullptr, empty.get()};
  const zyArray* withInt32[4] = {nullptr, nullptr, nullptr, int32Flag.get()};
  EXPECT_EQ(directCallFlag(4, withRow), 113);
  EXPECT_EQ(directCallFlag(4, withEmpty), 0);
  EXPECT_EQ(directCallFlag(4, withInt32), 0);
  // The argument count decides, although the array does hold a fourth pointer.
  EXPECT_EQ(directCallFlag(3, withRow), 0);  // no fourth argument
  // A null argument list gives 0 even when the count claims four arguments.
  EXPECT_EQ(directCallFlag(4, nullptr), 0);
}

}  // namespace
