/*
 * Drives the sizes query through runQuery, which takes a left-hand count and a right-hand list and
 * reports either the raised message or the vector of sizes. The first tests fix the order of the
 * argument checks and their exact wording. The next ones pass the address of a record registered
 * with the engine and look at both the answer and what the query wrote into that record. An
 * address or version the query does not accept must give the same answer as no record at all and
 * leave the record's bytes alone, while a record of another name raises an error. The last test
 * passes dialog parameters without an engine record, so the answer comes from a record the query
 * makes itself.
 */
#include "block/framework/sizes_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "block/constellation/constellation.h"
#include "block/framework/configuration.h"
#include "block/output/outputs.h"
#include "block/params/check_parameters.h"
#include "block/ports/port_dimensions.h"
#include "block/ports/port_sample_times.h"
#include "block/rules/work_widths.h"
#include "quarnelflux/engine_services.h"
#include "query_call.h"
#include "support/test_block.h"

namespace {

using qftest::Arguments;
using qftest::PREFIX;
using qftest::runQuery;

const std::string FLAG_MESSAGE =
    "The 4th right hand argument, FLAG, passed to " + PREFIX + " must be an integer";

// Makes an array of a chosen class and shape, for arguments the query has to turn down because of
// their type or size.
qfhost::ArrayPtr arrayOf(zyClassId classId, int complexity, size_t rows, size_t columns) {
  return qfhost::ArrayPtr(zyCreateNumericMatrix(rows, columns, classId, complexity));
}

// One call and its expected result. The right-hand list is a function because the arrays must be
// made inside the running test, by that test's own Arguments. PrintTo makes a failure show the
// case name instead of the raw bytes of the struct.
struct ArgumentCase {
  std::string name;
  int nlhs;
  // Builds the right-hand list.
  std::function<std::vector<const zyArray*>(Arguments&)> rhs;
  std::string message;  // empty: the query answers
  friend void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }
};

class QueryArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(QueryArguments, AreCheckedInOrderWithExactMessages) {
  Arguments args;
  const ArgumentCase& c = GetParam();
  qftest::QueryOutcome outcome = runQuery(c.nlhs, c.rhs(args));
  EXPECT_EQ(outcome.raised, c.message);
  // Both halves of the outcome are checked: a successful query gives 38 entries, and one that
  // raises a message gives none.
  EXPECT_EQ(outcome.sizes.size(), c.message.empty() ? 38u : 0u);
}

// Captures the value by copy, since the builder runs long after flagOf has returned.
auto flagOf(double value) {
  return [value](Arguments& a) { return a.query(a.scalar(value)); };
}
auto flagArray(zyClassId classId, int complexity, size_t rows = 1, size_t columns = 1) {
  return [=](Arguments& a) { return a.query(a.add(arrayOf(classId, complexity, rows, columns))); };
}

// The cases follow the order of the checks: argument count, left-hand count, form of the flag,
// then its value. Several break two rules at once, so that the message shows which check ran
// first; TwoLeftHandWithBadFlag, for instance, must complain about the left-hand count. The 32-bit
// limits are tried from both sides: 2147483647 is an integer with an invalid value, while
// 2147483648 is not accepted as an integer. Each name becomes part of a test name, so it must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryArguments,
    ::testing::Values(
        // The argument count comes first, even before a left-hand count that is too big.
        ArgumentCase{"ThreeArguments", 2,
                     [](Arguments& a) {
                       return std::vector<const zyArray*>{a.empty(), a.empty(), a.empty()};
                     },
                     PREFIX + " must be called with at least 4 right hand arguments"},
        ArgumentCase{"NoArguments", 0, [](Arguments&) { return std::vector<const zyArray*>{}; },
                     PREFIX + " must be called with at least 4 right hand arguments"},
        // Then the left-hand count, before a bad flag.
        ArgumentCase{"TwoLeftHandWithBadFlag", 2, flagOf(0.5),
                     PREFIX + " called with too many left hand arguments"},
        ArgumentCase{"TwoLeftHand", 2, flagOf(0.0),
                     PREFIX + " called with too many left hand arguments"},
        ArgumentCase{"ZeroLeftHand", 0, flagOf(0.0), ""},
        // A flag that is not exactly a 32-bit integer.
        ArgumentCase{"FlagHalf", 1, flagOf(0.5), FLAG_MESSAGE},
        ArgumentCase{"FlagNaN", 1, flagOf(std::nan("")), FLAG_MESSAGE},
        ArgumentCase{"FlagInf", 1, flagOf(-std::numeric_limits<double>::infinity()), FLAG_MESSAGE},
        ArgumentCase{"Flag3e9", 1, flagOf(3e9), FLAG_MESSAGE},
        ArgumentCase{"FlagJustAboveInt32", 1, flagOf(2147483648.0), FLAG_MESSAGE},
        ArgumentCase{"FlagJustBelowInt32", 1, flagOf(-2147483649.0), FLAG_MESSAGE},
        ArgumentCase{"FlagRow", 1,
                     [](Arguments& a) {
                       // Both values would be valid flags on their own, so only the shape can be
                       // the reason for the refusal.
                       const double zeros[2] = {0, 0};
                       return a.query(a.add(qfhost::makeDoubleArray(1, 2, zeros)));
                     },
                     FLAG_MESSAGE},
        ArgumentCase{"FlagEmpty", 1, [](Arguments& a) { return a.query(a.empty()); }, FLAG_MESSAGE},
        ArgumentCase{"FlagComplex", 1, flagArray(ZY_DOUBLE_CLASS, ZY_COMPLEX), FLAG_MESSAGE},
        ArgumentCase{"FlagLogical", 1, flagArray(ZY_LOGICAL_CLASS, ZY_REAL), FLAG_MESSAGE},
        ArgumentCase{"FlagChar", 1, flagArray(ZY_CHAR_CLASS, ZY_REAL), FLAG_MESSAGE},
        // Numeric, but its data is not doubles.
        ArgumentCase{"FlagInt32", 1, flagArray(ZY_INT32_CLASS, ZY_REAL), FLAG_MESSAGE},
        // An integer that is not 0.
        ArgumentCase{"FlagOne", 1, flagOf(1.0), "Invalid flag passed to " + PREFIX},
        ArgumentCase{"FlagMinusOne", 1, flagOf(-1.0), "Invalid flag passed to " + PREFIX},
        ArgumentCase{"FlagInt32Min", 1, flagOf(-2147483648.0), "Invalid flag passed to " + PREFIX},
        ArgumentCase{"FlagInt32Max", 1, flagOf(2147483647.0), "Invalid flag passed to " + PREFIX},
        ArgumentCase{"FlagMinusZero", 1, flagOf(-0.0), ""}),
    [](const auto& param) { return param.param.name; });

// A record as the engine would hand it over: registered while the test holds it.
struct EngineRecord {
  BlockRecord record{};
  explicit EngineRecord(const char* name = "quarnelflux") {
    record.moduleName = name;
    vekRegisterRecord(&record);
  }
  // Takes the address out of the register before the storage goes, so that no later query can
  // accept a stale one.
  ~EngineRecord() { vekUnregisterRecord(&record); }
  const zyArray* address(Arguments& args) {
    // The form the query recognises: a column of two doubles, the address first and the record
    // version second.
    return args.column({vekRecordAddress(&record), BLOCK_RECORD_VERSION});
  }
};

TEST(SizesVector, WritesEntriesSignedExceptTheUnsignedOnes) {
  EngineRecord engine;
  // Gives each entry a different value, so one written to the wrong place shows up in the
  // comparison.
  for (int i = 0; i < SIZES_COUNT; ++i) engine.record.sizes[i] = 100 + i;
  engine.record.sizes[0] = INT32_MIN;
  // The same -1 goes into entries 6 and 15 to tell the two readings apart: entry 6 must come back
  // as -1, entry 15 as 2 to the power 32 minus 1, which is 4294967295. Likewise INT32_MIN stays
  // negative in entry 0 but becomes 2147483648 in entry 16.
  engine.record.sizes[6] = -1;
  engine.record.sizes[15] = -1;
  engine.record.sizes[16] = INT32_MIN;
  engine.record.sizes[17] = -5;
  engine.record.sizes[18] = 7;
  // The top bit is set, so the sign matters here too. The query adds 0x2000, which gives
  // 0xFFFF2000, and the answer must show that as a positive number.
  engine.record.sizes[SIZES_OPTIONS] = static_cast<int32_t>(0xFFFF0000u);
  engine.record.sizes[SIZES_FLAGS] = 0x40;
  Arguments args;
  qftest::QueryOutcome outcome = runQuery(1, args.query(args.scalar(0), engine.address(args)));
  ASSERT_EQ(outcome.raised, "");

  std::vector<double> expected(SIZES_COUNT);
  for (int i = 0; i < SIZES_COUNT; ++i) expected[i] = 100 + i;
  expected[0] = -2147483648.0;
  expected[6] = -1;
  expected[7] = 12;  // the only entry the configuration sets on a record without parameters
  expected[15] = 4294967295.0;
  expected[16] = 2147483648.0;
  expected[17] = 4294967291.0;
  expected[18] = 7;
  expected[SIZES_VERSION] = 5200229;
  expected[SIZES_OPTIONS] = 4294909952.0;  // 0xFFFF2000: the query's bit, read unsigned
  expected[SIZES_FLAGS] = 0x41;            // dimension mode added
  EXPECT_EQ(outcome.sizes, expected);
  // The added bit must also be in the engine's own record, not just in the returned vector.
  EXPECT_EQ(engine.record.sizes[SIZES_OPTIONS], static_cast<int32_t>(0xFFFF2000u));
}

TEST(EngineRecordQuery, FillsTheSlotsAndSwitchesToDimensionMode) {
  EngineRecord engine;
  // Fills a slot that the query has to clear: the check below expects it to be null again, so a
  // query that left old entries alone would fail.
  engine.record.methods.inputPortDataType = [](BlockRecord*, int32_t, int32_t) {};
  Arguments args;
  qftest::QueryOutcome outcome = runQuery(1, args.query(args.scalar(0), engine.address(args)));
  ASSERT_EQ(outcome.raised, "");

  const MethodSlots& slots = engine.record.methods;
  EXPECT_EQ(slots.configureSizes, &mdlConfigureSizes);
  EXPECT_EQ(slots.inputPortShape.dims, &mdlSetInputPortDimensionInfo);
  EXPECT_EQ(slots.outputPortShape.dims, &mdlSetOutputPortDimensionInfo);
  // The width forms are never filled, so flags 115 and 116 can never reach a dimension
  // callback with a width.
  EXPECT_EQ(slots.inputPortShape.width, nullptr);
  EXPECT_EQ(slots.outputPortShape.width, nullptr);
  EXPECT_EQ(slots.inputPortDataType, nullptr);
  EXPECT_EQ(slots.outputPortDataType, nullptr);
  EXPECT_EQ(slots.configureSampleTimes, &mdlConfigureSampleTimes);
  EXPECT_EQ(slots.inputPortSampleTime, &mdlSetInputPortSampleTime);
  EXPECT_EQ(slots.outputPortSampleTime, &mdlSetOutputPortSampleTime);
  EXPECT_EQ(slots.setWorkWidths, &mdlSetWorkWidths);
  EXPECT_EQ(slots.initializeConditions, &mdlInitializeConditions);
  EXPECT_EQ(slots.start, &mdlStart);
  EXPECT_EQ(slots.checkParameters, &mdlCheckParameters);
  EXPECT_EQ(slots.processParameters, &mdlProcessParameters);
  EXPECT_EQ(slots.timeOfNextVarHit, &varHitUnsupported);
  EXPECT_EQ(slots.outputs, &mdlComputeOutputs);
  EXPECT_EQ(slots.zeroCrossings, &zeroCrossingsUnsupported);
  EXPECT_NE(slots.finish, nullptr);
  EXPECT_EQ(slots.inputPortComplexSignal, nullptr);
  EXPECT_EQ(slots.outputPortComplexSignal, nullptr);
  EXPECT_EQ(engine.record.extraMethods, nullptr);

  // The record started out zeroed, so equality shows that dimension mode is the only flag the
  // query set.
  EXPECT_EQ(engine.record.sizes[SIZES_FLAGS], FLAG_DIMENSION_MODE);
  EXPECT_EQ(engine.record.sizes[SIZES_VERSION], BLOCK_RECORD_VERSION);
  EXPECT_EQ(outcome.sizes[SIZES_FLAGS], 1.0);
}

TEST(EngineRecordQuery, RunsTheConfigurationOnTheEnginesRecord) {
  // Unlike EngineRecord, this block carries dialog parameters, so the configuration gets past the
  // parameter count and declares ports.
  qftest::TestBlock block;
  vekRegisterRecord(block.record());
  Arguments args;
  qftest::QueryOutcome outcome = runQuery(
      1, args.query(args.scalar(0), args.column({vekRecordAddress(block.record()), 5200229})));
  // Comes before the fatal check, which would leave the function early and keep a dead block
  // registered.
  vekUnregisterRecord(block.record());
  ASSERT_EQ(outcome.raised, "");
  EXPECT_EQ(block.error(), nullptr);
  EXPECT_EQ(outcome.sizes[SIZES_NUM_INPUT_PORTS], 1);
  EXPECT_EQ(outcome.sizes[SIZES_NUM_OUTPUT_PORTS], 1);
  // The configuration's own 2 and the query's 0x2000 must both be present, 8194 in all.
  EXPECT_EQ(outcome.sizes[SIZES_OPTIONS], 2 + 0x2000);
  EXPECT_EQ(block.input().frameData, FRAME_UNRESOLVED);
}

// Bytes of the record, to show that a query left it untouched.
std::vector<unsigned char> bytesOf(const BlockRecord& record) {
  const auto* p = reinterpret_cast<const unsigned char*>(&record);
  // The braces pick the constructor that copies a range, so the result holds each byte of the
  // record, padding included.
  return {p, p + sizeof record};
}

// What a query without an engine record answers with no dialog parameters.
std::vector<double> ownRecordSizes() {
  // With no dialog parameters the configuration declares that it wants 12 and goes no further, so
  // the port and sample time entries stay 0. The 8192 is the 0x2000 bit that the query adds.
  std::vector<double> sizes(SIZES_COUNT, 0.0);
  sizes[SIZES_NUM_PARAMS] = 12;
  sizes[SIZES_VERSION] = 5200229;
  sizes[SIZES_OPTIONS] = 8192;
  return sizes;
}

TEST(EngineRecordQuery, UsesOnlyAnAddressTheEngineRegistered) {
  BlockRecord unregistered{};
  // The name is the right one, so the missing registration is the only thing that can keep the
  // query from using this record.
  unregistered.moduleName = "quarnelflux";
  const auto before = bytesOf(unregistered);
  const double unregisteredAddress = vekRecordAddress(&unregistered);
  // None of these may be dereferenced; each is treated as carrying no record.
  for (double address :
       {unregisteredAddress, 8.0, 0.0, -1.0, std::nan(""), 1e300, unregisteredAddress + 0.5}) {
    Arguments args;
    qftest::QueryOutcome outcome =
        runQuery(1, args.query(args.scalar(0), args.column({address, 5200229})));
    EXPECT_EQ(outcome.raised, "") << address;
    EXPECT_EQ(outcome.sizes, ownRecordSizes()) << address;
  }
  EXPECT_EQ(bytesOf(unregistered), before);
}

TEST(EngineRecordQuery, NeedsTwoRowsOfDoublesEndingInTheVersion) {
  EngineRecord engine;
  const double address = vekRecordAddress(&engine.record);
  // Stored column by column, so the address and the version fill the first column and the zeros
  // the second.
  const double twoColumns[4] = {address, 5200229, 0, 0};
  const double row[2] = {address, 5200229};
  // Each entry departs from the accepted form in one respect: the number of rows, the version, the
  // class, or having no elements. The versions 5200229.5 and 5200228 show that it must match
  // exactly, neither rounded nor merely close.
  std::vector<std::function<const zyArray*(Arguments&)>> notARecord = {
      [&](Arguments& a) {
        return a.column({address, 5200229, 0});
      },  // three rows
      [&](Arguments& a) { return a.add(qfhost::makeDoubleArray(1, 2, row)); },
      [&](Arguments& a) {
        return a.column({address, 5200229.5});
      },
      [&](Arguments& a) {
        return a.column({address, 5200228});
      },
      [&](Arguments& a) { return a.add(arrayOf(ZY_INT32_CLASS, ZY_REAL, 2, 1)); },
      [&](Arguments& a) { return a.add(qfhost::makeDoubleArray(2, 0, nullptr)); },
  };
  const auto before = bytesOf(engine.record);
  for (size_t i = 0; i < notARecord.size(); ++i) {
    Arguments args;
    qftest::QueryOutcome outcome = runQuery(1, args.query(args.scalar(0), notARecord[i](args)));
    // A rejected array raises nothing; the query falls back to its own record and gives that
    // record's answer.
    EXPECT_EQ(outcome.sizes, ownRecordSizes()) << "case " << i;
  }
  EXPECT_EQ(bytesOf(engine.record), before);

  // Two rows and more columns: element 1 is still the second of the first column.
  Arguments args;
  runQuery(1, args.query(args.scalar(0), args.add(qfhost::makeDoubleArray(2, 2, twoColumns))));
  // The version entry was still 0 after the rejected cases, so finding it set proves that this
  // call used the engine's record.
  EXPECT_EQ(engine.record.sizes[SIZES_VERSION], BLOCK_RECORD_VERSION);
}

std::string mismatchMessage(const std::string& name) {
  return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME quarnelflux\", "
         "whereas name of the S-function VEK file is \"" +
         name + "\". The source needs to be updated";
}

TEST(EngineRecordQuery, RefusesARecordOfAnotherNameAndLeavesItAsItWas) {
  // Must outlive the loop, because the record is given only a pointer to these characters.
  const std::string longName(1000, 'q');
  // The names are one letter short, one letter long and different only in case, so neither a
  // prefix match nor one that ignores case would pass. A null name must be reported like an empty
  // one.
  struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"quarnelflu", mismatchMessage("quarnelflu")},
      {"quarnelfluxx", mismatchMessage("quarnelfluxx")},
      {"Quarnelflux", mismatchMessage("Quarnelflux")},
      {"", mismatchMessage("")},
      {nullptr, mismatchMessage("")},
      // Cut to the 255 characters that fit the message buffer.
      {longName.c_str(), mismatchMessage(longName).substr(0, 255)},
  };
  for (const auto& c : cases) {
    EngineRecord engine(c.name);
    // Taken after the record is registered and before the query, so any difference found later is
    // the query's doing. The name has to be checked before the first slot or size is written.
    const auto before = bytesOf(engine.record);
    Arguments args;
    qftest::QueryOutcome outcome = runQuery(1, args.query(args.scalar(0), engine.address(args)));
    EXPECT_EQ(outcome.raised, c.message);
    EXPECT_EQ(outcome.raised.size(), std::min<size_t>(c.message.size(), 255));
    EXPECT_EQ(bytesOf(engine.record), before) << "slots filled for " << outcome.raised;
  }
}

TEST(EngineRecordQuery, ChecksTheFlagBeforeTheRecord) {
  // The record has the wrong name and the flag is bad as well, so the flag's message shows that
  // its check comes first.
  EngineRecord engine("another");
  Arguments args;
  EXPECT_EQ(runQuery(1, args.query(args.scalar(0.5), engine.address(args))).raised, FLAG_MESSAGE);
}

// A query without an engine record, the twelve dialog parameters following the flag.
std::vector<double> queryWithParams(size_t count) {
  // Has to live until the query is done, since the right-hand list points at the arrays it holds.
  qftest::TestBlock block;  // holds the default parameter arrays
  Arguments args;
  std::vector<const zyArray*> rhs = args.query(args.scalar(0));
  for (size_t i = 0; i < count; ++i) rhs.push_back(block->dialogParams[i]);
  qftest::QueryOutcome outcome = runQuery(1, rhs);
  // Not a fatal check: those return without a value and so cannot be used in a function that
  // returns the sizes.
  EXPECT_EQ(outcome.raised, "");
  return outcome.sizes;
}

TEST(OwnRecordQuery, AnswersWithTheDeclaredShape) {
  std::vector<double> expected(SIZES_COUNT, 0.0);
  expected[SIZES_NUM_OUTPUT_PORTS] = 1;
  expected[SIZES_NUM_INPUT_PORTS] = 1;
  // With all twelve parameters present the configuration runs on to the ports and sample times;
  // here it leaves -1 for the latter, where the shorter list leaves 0.
  expected[SIZES_NUM_SAMPLE_TIMES] = -1;
  expected[SIZES_NUM_PARAMS] = 12;
  expected[SIZES_VERSION] = 5200229;
  expected[SIZES_OPTIONS] = 8192;  // no work-vector entry: the configuration stops there
  // The 1 for dimension mode is missing because the query switches that on in an engine's record,
  // not in its own.
  expected[SIZES_FLAGS] = 2;
  EXPECT_EQ(queryWithParams(12), expected);
  // Eleven parameters: the count is declared, nothing else.
  EXPECT_EQ(queryWithParams(11), ownRecordSizes());
}

}  // namespace
