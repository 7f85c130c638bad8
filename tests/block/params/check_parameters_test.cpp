// The validation sequence, its exemption and the block's own checks, one case per row:
// the parameters changed from the shared defaults (16-QAM, bit input, average power), the
// engine mode, and the message expected (null: accepted).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "block/params/check_parameters.h"
#include "quarnelflux/scheme_traits.h"
#include "support/test_block.h"

namespace {

using qftest::Param;

// Runs mdlCheckParameters on a fresh block for each table row and compares the error message it
// leaves with the one expected. A row lists only its changes from an accepted set of defaults, so
// its outcome comes from those changes, the engine mode and the order of the checks. Rows with
// several bad values fix that order, because only the first failure is reported. Two separate
// tests cover a message already present and a parameter list that is too short.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The messages are compared character by character, so the leading space in some of them and the
// missing final full stop in another are part of the expectation.
constexpr const char* INPUT_TYPE = "Input type parameter is outside of expected range.";
// The ordering code is tested before the scheme code: with both out of range, this message is the
// one expected.
constexpr const char* ORDERING = "Constellation ordering parameter is outside of expected range.";
// Expected for PSK too, although PSK does not read the power values. It also comes before any test
// of M: M = 6 with a power type of 0 gives this message.
constexpr const char* POWER_TYPE = "Power type parameter is outside of expected range.";
// Covers 0, a fraction and one past LAST_SCHEME. Using the constant keeps the upper bound right
// when a scheme is added.
constexpr const char* SCHEME = "Modulation scheme parameter is outside of expected range.";
// M = 1 is a power of two but is refused, since one point carries no bits. 2147483648 is also a
// power of two and is refused because it is one more than an int32 can hold.
constexpr const char* M_BIT =
    "In case of Bit type input M-ary number parameter must be a scalar positive real integer "
    "value which is a non-zero power of two.";
// For PAM, M = 4.5 gives this message and not the one about even numbers, so the test for a whole
// number comes first.
constexpr const char* M_INTEGER =
    " M-ary number parameter must be a scalar positive integer value.";
// Applies to PAM with integer input: 5 is refused and 6 accepted, while PSK accepts 5.
constexpr const char* M_EVEN = "M must be an even number.";
// Applies to QAM with integer input: 12 is refused, 8 and 2 are accepted. 3e9 is both too large
// and no power of two and gets this message, because the int32 range is tested later; 4294967296
// passes here and then fails on range.
constexpr const char* M_POWER_OF_TWO = "M must be an integer power of two.";
// Expected only while the minimum distance is the selected power type. Zero, negative and empty
// values are refused; NaN is expected to pass.
constexpr const char* MIN_DISTANCE =
    " Minimum distance parameter must be a positive real valued scalar.";
// The defaults select this power type, so changing the value alone is enough to reach the test. A
// sparse scalar passes; a complex one, a pair or a single-class value does not.
constexpr const char* AVG_POWER = " Average power parameter must be a positive real valued scalar.";
// Infinity and negative values are refused when peak power is selected. With PSK even a value of
// -1 is accepted, because no power value is read.
constexpr const char* PEAK_POWER = " Peak power parameter must be a positive real valued scalar.";
// Sign and size do not matter and NaN passes, but infinity, a pair, a complex value or another
// class is refused.
constexpr const char* PHASE = " Phase offset parameter must be a real valued scalar.";
// N must be whole, at least 1 and within int32: 2147483647 is accepted and 2147483648 refused.
// With M = 4294967296 and N = 0 together this message wins, because N is tested in the sequence
// and the range of M after it.
constexpr const char* SAMPLES =
    "Samples per symbol parameter must be a scalar positive real integer value";
// Expected when either part is empty outside sizes-only mode, and only for the general
// constellation; other schemes accept an empty real part.
constexpr const char* CONSTELLATION = " Signal Constellation parameter must be defined.";
// M = 8 is a valid power of two for bit input, so it passes the general rule and is stopped by
// this one. An empty M in sizes-only mode skips it.
constexpr const char* M_OQPSK = "In case of OQPSK modulation M-ary number parameter must be 4.";
// Presence is tested separately from type: these parts are not empty, but one has an integer class
// or is marked complex.
constexpr const char* CONSTELLATION_CLASS =
    " Signal Constellation parameter must be given as real valued double arrays.";
// Too few imaginary parts are refused, 3 for 4 real ones, while extra ones are accepted, 5 for 4.
// Sizes-only mode does not excuse the shortage, because the parameter is not empty.
constexpr const char* IMAG_COUNT =
    " Signal Constellation parameter must have one imaginary part for each real part.";
// Here M is still 4 and valid, so it is the number of points that fails. Integer input accepts the
// same single point.
constexpr const char* ONE_POINT =
    "In case of Bit type input Signal Constellation parameter must have at least two points.";
// EXPECT_STREQ treats null as equal only to null, so an empty message would not count as
// acceptance.
constexpr const char* ACCEPTED = nullptr;

// Names the last field of a row, where a bare true would say little.
constexpr bool SIZES_ONLY = true;

// Changes only the class tag and leaves the number valid, so a rejection can come only from the
// class. The helpers below do the same for the complex and sparse flags.
Param ofClass(double value, zyClassId classId) {
  Param p(value);
  p.classId = classId;
  return p;
}
Param complexValue(double value) {
  Param p(value);
  p.complex = true;
  return p;
}
Param sparseValue(double value) {
  Param p(value);
  p.sparse = true;
  return p;
}
// Empty and of the wrong class at once: in sizes-only mode emptiness has to be noticed before the
// class is judged.
Param emptyOfClass(zyClassId classId) {
  Param p = Param::empty();
  p.classId = classId;
  return p;
}
// Defined above the table that copies it; objects at namespace scope in one source file are
// initialised in the order of their definitions.
const Param EMPTY = Param::empty();

// One row of the table, filled by position, so the order of the fields matters. The mode comes
// last and may be left out, which means a normal run.
struct Case {
  std::string name;
  // Applied in order, so when an index appears twice the later value stays.
  std::vector<std::pair<int, Param>> changes;
  const char* expected;
  bool sizesOnly = false;

  // ctest lists the case by its name.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// The general constellation with four points, bit input, M = 4 (the sequence still tests M).
std::vector<std::pair<int, Param>> general(std::vector<std::pair<int, Param>> more = {}) {
  std::vector<std::pair<int, Param>> changes = {{PARAM_MOD_SCHEME, SCHEME_GENERAL},
                                                {PARAM_M_ARY, 4.0}};
  // The extra changes go after the base ones and can therefore override them: a row that passes M
  // = 3 ends with 3, not with the 4 set above.
  for (auto& change : more) changes.push_back(std::move(change));
  return changes;
}

// The rows are grouped by parameter, roughly in the order of the checks. For a limit the table
// tends to hold the value on each side, such as N = 0 refused and N = 1 accepted. A row with two
// faults is there to show which is reported first, so a change in the order of the checks makes it
// fail.
const std::vector<Case>& cases() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<Case> table = {
      {"Defaults", {}, ACCEPTED},
      // The input type code, in every mode and never exempt.
      {"InputTypeFraction", {{PARAM_INPUT_TYPE, 1.5}}, INPUT_TYPE},
      {"InputTypeZero", {{PARAM_INPUT_TYPE, 0.0}}, INPUT_TYPE},
      {"InputTypeThree", {{PARAM_INPUT_TYPE, 3.0}}, INPUT_TYPE},
      {"InputTypeTwoElements", {{PARAM_INPUT_TYPE, Param{1, 2}}}, INPUT_TYPE},
      {"InputTypeEmpty", {{PARAM_INPUT_TYPE, EMPTY}}, INPUT_TYPE},
      {"InputTypeEmptySizesOnly", {{PARAM_INPUT_TYPE, EMPTY}}, INPUT_TYPE, SIZES_ONLY},
      {"InputTypeComplex", {{PARAM_INPUT_TYPE, complexValue(1.0)}}, INPUT_TYPE},
      {"InputTypeSparse", {{PARAM_INPUT_TYPE, sparseValue(1.0)}}, INPUT_TYPE},
      {"InputTypeInt32Class", {{PARAM_INPUT_TYPE, ofClass(1.0, ZY_INT32_CLASS)}}, INPUT_TYPE},
      {"InputTypeNaN", {{PARAM_INPUT_TYPE, NaN}}, INPUT_TYPE},
      {"InputTypeInf", {{PARAM_INPUT_TYPE, Inf}}, INPUT_TYPE},
      {"InputTypeInteger", {{PARAM_INPUT_TYPE, INPUT_INTEGER}}, ACCEPTED},
      // The other codes, checked whatever the scheme reads.
      {"OrderingThree", {{PARAM_ORDERING, 3.0}}, ORDERING},
      {"OrderingEmptySizesOnly", {{PARAM_ORDERING, EMPTY}}, ORDERING, SIZES_ONLY},
      {"PowerTypeFourWithPsk",
       {{PARAM_POWER_TYPE, 4.0}, {PARAM_MOD_SCHEME, SCHEME_PSK}},
       POWER_TYPE},
      {"SchemeZero", {{PARAM_MOD_SCHEME, 0.0}}, SCHEME},
      {"SchemeAfterTheLast", {{PARAM_MOD_SCHEME, LAST_SCHEME + 1.0}}, SCHEME},
      {"SchemeFraction", {{PARAM_MOD_SCHEME, 6.5}}, SCHEME},
      {"FirstFailureWins",
       {{PARAM_ORDERING, 3.0}, {PARAM_MOD_SCHEME, LAST_SCHEME + 1.0}},
       ORDERING},
      {"CodesBeforeMAry", {{PARAM_M_ARY, 6.0}, {PARAM_POWER_TYPE, 0.0}}, POWER_TYPE},
      // M for bit input: a power of two of at least 2.
      {"BitMSix", {{PARAM_M_ARY, 6.0}}, M_BIT},
      {"BitMOne", {{PARAM_M_ARY, 1.0}}, M_BIT},
      {"BitMFraction", {{PARAM_M_ARY, 4.5}}, M_BIT},
      {"BitMEmpty", {{PARAM_M_ARY, EMPTY}}, M_BIT},
      {"BitMSparse", {{PARAM_M_ARY, sparseValue(16.0)}}, M_BIT},
      {"BitMSingleClass", {{PARAM_M_ARY, ofClass(16.0, ZY_SINGLE_CLASS)}}, M_BIT},
      {"BitMEightPsk", {{PARAM_M_ARY, 8.0}, {PARAM_MOD_SCHEME, SCHEME_PSK}}, ACCEPTED},
      {"BitGeneralMThreeFourPoints", general({{PARAM_M_ARY, 3.0}}), M_BIT},
      // M for integer input: whole, at least 2, even for PAM, a power of two for QAM.
      {"IntegerMOne", {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 1.0}}, M_INTEGER},
      {"IntegerMEmpty", {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, EMPTY}}, M_INTEGER},
      {"IntegerPskMFive",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_MOD_SCHEME, SCHEME_PSK}, {PARAM_M_ARY, 5.0}},
       ACCEPTED},
      {"IntegerPamMFive",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_MOD_SCHEME, SCHEME_PAM}, {PARAM_M_ARY, 5.0}},
       M_EVEN},
      {"IntegerPamMSix",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_MOD_SCHEME, SCHEME_PAM}, {PARAM_M_ARY, 6.0}},
       ACCEPTED},
      {"IntegerPamMFraction",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_MOD_SCHEME, SCHEME_PAM}, {PARAM_M_ARY, 4.5}},
       M_INTEGER},
      {"IntegerQamMTwelve",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 12.0}},
       M_POWER_OF_TWO},
      {"IntegerQamMEight", {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 8.0}}, ACCEPTED},
      {"IntegerQamMTwo", {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 2.0}}, ACCEPTED},
      // The power parameter: only the selected one, only for PAM and QAM.
      {"AveragePowerSelectedMinDistanceEmpty", {{PARAM_MIN_DISTANCE, EMPTY}}, ACCEPTED},
      {"MinDistanceSelectedEmpty",
       {{PARAM_POWER_TYPE, POWER_MIN_DISTANCE}, {PARAM_MIN_DISTANCE, EMPTY}},
       MIN_DISTANCE},
      {"MinDistanceZero",
       {{PARAM_POWER_TYPE, POWER_MIN_DISTANCE}, {PARAM_MIN_DISTANCE, 0.0}},
       MIN_DISTANCE},
      {"MinDistanceNegative",
       {{PARAM_POWER_TYPE, POWER_MIN_DISTANCE}, {PARAM_MIN_DISTANCE, -1.0}},
       MIN_DISTANCE},
      {"MinDistanceNaN",
       {{PARAM_POWER_TYPE, POWER_MIN_DISTANCE}, {PARAM_MIN_DISTANCE, NaN}},
       ACCEPTED},
      {"AveragePowerTwoElements", {{PARAM_AVG_POWER, Param{1, 2}}}, AVG_POWER},
      {"AveragePowerComplex", {{PARAM_AVG_POWER, complexValue(1.0)}}, AVG_POWER},
      {"AveragePowerSparse", {{PARAM_AVG_POWER, sparseValue(1.0)}}, ACCEPTED},
      {"PeakPowerInf", {{PARAM_POWER_TYPE, POWER_PEAK}, {PARAM_PEAK_POWER, Inf}}, PEAK_POWER},
      {"PamPeakPowerNegative",
       {{PARAM_MOD_SCHEME, SCHEME_PAM}, {PARAM_POWER_TYPE, POWER_PEAK}, {PARAM_PEAK_POWER, -2.0}},
       PEAK_POWER},
      {"PskPowerNeverRead",
       {{PARAM_MOD_SCHEME, SCHEME_PSK}, {PARAM_AVG_POWER, EMPTY}, {PARAM_PEAK_POWER, -1.0}},
       ACCEPTED},
      // The phase offset: any real scalar of any sign and size, NaN included.
      {"PhaseNegative", {{PARAM_PHASE_OFFSET, -100.0}}, ACCEPTED},
      {"PhaseNaN", {{PARAM_PHASE_OFFSET, NaN}}, ACCEPTED},
      {"PhaseSparse", {{PARAM_PHASE_OFFSET, sparseValue(0.5)}}, ACCEPTED},
      {"PhaseInf", {{PARAM_PHASE_OFFSET, -Inf}}, PHASE},
      {"PhaseTwoElements", {{PARAM_PHASE_OFFSET, Param{0, 1}}}, PHASE},
      {"PhaseComplex", {{PARAM_PHASE_OFFSET, complexValue(0.0)}}, PHASE},
      {"PhaseEmpty", {{PARAM_PHASE_OFFSET, EMPTY}}, PHASE},
      // Samples per symbol: a whole number of at least 1.
      {"SamplesZero", {{PARAM_SAMPLES_PER_SYMBOL, 0.0}}, SAMPLES},
      {"SamplesFraction", {{PARAM_SAMPLES_PER_SYMBOL, 2.5}}, SAMPLES},
      {"SamplesNaN", {{PARAM_SAMPLES_PER_SYMBOL, NaN}}, SAMPLES},
      {"SamplesEmpty", {{PARAM_SAMPLES_PER_SYMBOL, EMPTY}}, SAMPLES},
      {"SamplesOne", {{PARAM_SAMPLES_PER_SYMBOL, 1.0}}, ACCEPTED},
      // Both constellation parts present, for the general constellation only.
      {"GeneralAccepted", general(), ACCEPTED},
      {"GeneralImagEmpty", general({{PARAM_CONST_IMAG, EMPTY}}), CONSTELLATION},
      {"GeneralRealEmpty", general({{PARAM_CONST_REAL, EMPTY}}), CONSTELLATION},
      {"NotGeneralConstellationNeverRead", {{PARAM_CONST_REAL, EMPTY}}, ACCEPTED},
      // The sizes-only exemption: empty parameters skip their tests, the codes do not.
      {"SizesOnlyEmptyParameters",
       general({{PARAM_M_ARY, EMPTY},
                {PARAM_PHASE_OFFSET, EMPTY},
                {PARAM_SAMPLES_PER_SYMBOL, EMPTY},
                {PARAM_CONST_REAL, EMPTY},
                {PARAM_CONST_IMAG, EMPTY}}),
       ACCEPTED, SIZES_ONLY},
      {"SizesOnlyEmptySelectedPower", {{PARAM_AVG_POWER, EMPTY}}, ACCEPTED, SIZES_ONLY},
      {"SizesOnlyEmptiesOutsideTheMode",
       {{PARAM_M_ARY, EMPTY}, {PARAM_AVG_POWER, EMPTY}, {PARAM_PHASE_OFFSET, EMPTY}},
       M_BIT},
      {"SizesOnlyStillTestsValues", {{PARAM_SAMPLES_PER_SYMBOL, 0.0}}, SAMPLES, SIZES_ONLY},
      // Our own checks, after the sequence: M and N as int32.
      {"BitMTwoToThe31", {{PARAM_M_ARY, 2147483648.0}}, M_BIT},
      {"IntegerPskMTwoToThe31",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER},
        {PARAM_MOD_SCHEME, SCHEME_PSK},
        {PARAM_M_ARY, 2147483648.0}},
       M_INTEGER},
      {"IntegerQamMTwoToThe32",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 4294967296.0}},
       M_INTEGER},
      {"IntegerQamMAboveRangeNotPowerOfTwo",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 3e9}},
       M_POWER_OF_TWO},
      {"IntegerPskMLargestInt32",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER},
        {PARAM_MOD_SCHEME, SCHEME_PSK},
        {PARAM_M_ARY, 2147483647.0}},
       ACCEPTED},
      {"SamplesTwoToThe31", {{PARAM_SAMPLES_PER_SYMBOL, 2147483648.0}}, SAMPLES},
      {"SamplesLargestInt32", {{PARAM_SAMPLES_PER_SYMBOL, 2147483647.0}}, ACCEPTED},
      {"SequenceBeforeOwnChecks",
       {{PARAM_INPUT_TYPE, INPUT_INTEGER},
        {PARAM_MOD_SCHEME, SCHEME_PSK},
        {PARAM_M_ARY, 4294967296.0},
        {PARAM_SAMPLES_PER_SYMBOL, 0.0}},
       SAMPLES},
      // OQPSK maps four points.
      {"OqpskMEight", {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_M_ARY, 8.0}}, M_OQPSK},
      {"OqpskIntegerMTwo",
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_M_ARY, 2.0}},
       M_OQPSK},
      {"OqpskMFour", {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_M_ARY, 4.0}}, ACCEPTED},
      {"OqpskMEmptySizesOnly",
       {{PARAM_MOD_SCHEME, SCHEME_OQPSK}, {PARAM_M_ARY, EMPTY}},
       ACCEPTED,
       SIZES_ONLY},
      // Values that are not doubles are never read, and are rejected by their own message.
      {"PhaseInt32Class", {{PARAM_PHASE_OFFSET, ofClass(1.0, ZY_INT32_CLASS)}}, PHASE},
      {"PhaseLogicalClass", {{PARAM_PHASE_OFFSET, ofClass(1.0, ZY_LOGICAL_CLASS)}}, PHASE},
      {"SelectedPowerSingleClass", {{PARAM_AVG_POWER, ofClass(1.0, ZY_SINGLE_CLASS)}}, AVG_POWER},
      {"UnselectedPowerInt32Class", {{PARAM_PEAK_POWER, ofClass(1.0, ZY_INT32_CLASS)}}, ACCEPTED},
      {"PhaseInt32ClassEmptySizesOnly",
       {{PARAM_PHASE_OFFSET, emptyOfClass(ZY_INT32_CLASS)}},
       ACCEPTED,
       SIZES_ONLY},
      // The general constellation: one real double imaginary part for each real part.
      {"GeneralImagShorter", general({{PARAM_CONST_IMAG, Param{0, 1, 0}}}), IMAG_COUNT},
      {"GeneralImagLonger", general({{PARAM_CONST_IMAG, Param{0, 1, 0, -1, 2}}}), ACCEPTED},
      {"GeneralImagShorterSizesOnly", general({{PARAM_CONST_IMAG, Param{0, 1, 0}}}), IMAG_COUNT,
       SIZES_ONLY},
      {"GeneralRealEmptySizesOnly", general({{PARAM_CONST_REAL, EMPTY}}), ACCEPTED, SIZES_ONLY},
      {"GeneralRealInt32Class", general({{PARAM_CONST_REAL, ofClass(1.0, ZY_INT32_CLASS)}}),
       CONSTELLATION_CLASS},
      {"GeneralImagComplex", general({{PARAM_CONST_IMAG, complexValue(0.0)}}), CONSTELLATION_CLASS},
      {"GeneralOnePointBitInput", general({{PARAM_CONST_REAL, 1.0}, {PARAM_CONST_IMAG, 0.0}}),
       ONE_POINT},
      {"GeneralOnePointIntegerInput",
       general(
           {{PARAM_INPUT_TYPE, INPUT_INTEGER}, {PARAM_CONST_REAL, 1.0}, {PARAM_CONST_IMAG, 0.0}}),
       ACCEPTED},
  };
  return table;
}

// Carries the row and has no state. Its parameterised tests are registered with the prefix
// ParameterSets, so they do not clash with the plain tests below that share the name Validation.
class Validation : public ::testing::TestWithParam<Case> {};

// Each row gets its own block, so no parameter, mode or message passes from one row to the next.
TEST_P(Validation, ReportsTheFirstFailure) {
  const Case& c = GetParam();
  qftest::TestBlock block;
  // The changes and the mode must be in place before the call, since the check judges the record
  // as it stands at that moment.
  for (const auto& [index, value] : c.changes) block.setParam(index, value);
  if (c.sizesOnly) block.info().simMode = SIM_MODE_SIZES_ONLY;
  mdlCheckParameters(block.record());
  // Handles null on both sides, which the accepted rows need.
  EXPECT_STREQ(block.error(), c.expected);
}

// The row name becomes the test name. GoogleTest requires these names to be unique and made of
// letters, digits and underscores, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(ParameterSets, Validation, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return test.param.name; });

// The default parameters pass, and the check must not clear the status on success. A null message
// therefore means acceptance only if it was null before the call, as in the table test.
TEST(Validation, SuccessLeavesAnEarlierMessageInPlace) {
  qftest::TestBlock block;
  block->errorStatus = "earlier";
  mdlCheckParameters(block.record());
  EXPECT_STREQ(block.error(), "earlier");
}

// A parameter-check call on a record that holds fewer parameters than twelve reads none past
// the list: a missing parameter is judged as an empty one.
TEST(Validation, MissingParametersAreNeverReadPastTheList) {
  qftest::TestBlock block;
  // Drops the twelfth parameter, the scheme code. The eleven left are valid defaults, so the
  // missing one decides the result.
  block.setParamCount(11);
  mdlCheckParameters(block.record());
  // An empty code is refused in any mode, so the missing scheme yields the scheme message.
  EXPECT_STREQ(block.error(), SCHEME);
}

}  // namespace
