#include "block/params/check_parameters.h"

#include <optional>

#include "block/params/running_fit.h"
#include "block/params/scalar_tests.h"
#include "block/params/validation_step.h"
#include "block/rules/param_read.h"
#include "block/rules/validation_messages.h"
#include "quarnelflux/dialog_params.h"

namespace {

// --- When a row runs. The codes are read only by rows after the four code checks. --------

bool scheme(const BlockRecord* r, int32_t code) {
  return paramInt(r, PARAM_MOD_SCHEME) == code;
}
bool pamOrQam(const BlockRecord* r) {
  return scheme(r, SCHEME_PAM) || scheme(r, SCHEME_QAM);
}

bool always(const BlockRecord*) {
  return true;
}
bool bitInput(const BlockRecord* r) {
  return paramInt(r, PARAM_INPUT_TYPE) == INPUT_BIT;
}
bool integerInput(const BlockRecord* r) {
  return paramInt(r, PARAM_INPUT_TYPE) == INPUT_INTEGER;
}
bool integerPam(const BlockRecord* r) {
  return integerInput(r) && scheme(r, SCHEME_PAM);
}
bool integerQam(const BlockRecord* r) {
  return integerInput(r) && scheme(r, SCHEME_QAM);
}
bool general(const BlockRecord* r) {
  return scheme(r, SCHEME_GENERAL);
}
bool generalBits(const BlockRecord* r) {
  return general(r) && bitInput(r);
}
bool oqpsk(const BlockRecord* r) {
  return scheme(r, SCHEME_OQPSK);
}

// PAM and QAM read the one power parameter that the power type selects.
template <int32_t Power>
bool scaledBy(const BlockRecord* r) {
  return pamOrQam(r) && paramInt(r, PARAM_POWER_TYPE) == Power;
}
constexpr auto byMinDistance = scaledBy<POWER_MIN_DISTANCE>;
constexpr auto byAvgPower = scaledBy<POWER_AVERAGE>;
constexpr auto byPeakPower = scaledBy<POWER_PEAK>;

// --- What a parameter must satisfy. ------------------------------------------------------

template <int High>
bool codeUpTo(const BlockRecord*, const zyArray* a) {
  return isIntegerScalar(a, 1.0, High);
}

template <int Low>
bool atLeast(const BlockRecord*, const zyArray* a) {
  return isIntegerScalar(a, Low);
}

// The value of a one-element double array, tested; false for any other array.
template <typename Test>
bool valueIs(const zyArray* a, Test test) {
  const std::optional<double> value = scalarValue(a);
  return value && test(*value);
}

bool bitInputMAry(const BlockRecord*, const zyArray* a) {
  return isIntegerScalar(a, 2.0) && valueIs(a, isPowerOfTwo);
}
bool even(const BlockRecord*, const zyArray* a) {
  return valueIs(a, isEven);
}
bool powerOfTwo(const BlockRecord*, const zyArray* a) {
  return valueIs(a, isPowerOfTwo);
}
bool positiveReal(const BlockRecord*, const zyArray* a) {
  return isPositiveRealScalar(a);
}
bool realScalar(const BlockRecord*, const zyArray* a) {
  return isRealScalar(a);
}
bool notEmpty(const BlockRecord*, const zyArray* a) {
  return !isMissingOrEmpty(a);
}

// M and N are used as int32 counts; a whole number from 2^31 up has no such value.
bool fitsInt32(const BlockRecord*, const zyArray* a) {
  return valueIs(a, [](double v) { return v < 2147483648.0; });
}
// OQPSK maps four points of two bits each; the sizes follow M, so M must agree.
bool isFour(const BlockRecord*, const zyArray* a) {
  return valueIs(a, [](double v) { return v == 4.0; });
}
// The real-scalar test reads no class, so a value of another class is rejected here.
bool doubleClass(const BlockRecord*, const zyArray* a) {
  return a != nullptr && zyIsDouble(a);
}
// The constellation is built from the real doubles of both parts, one of each per point.
bool realDoubles(const BlockRecord*, const zyArray* a) {
  return a != nullptr && zyIsDouble(a) && !zyIsComplex(a);
}
bool imagPerReal(const BlockRecord* r, const zyArray*) {
  return paramCount(r, PARAM_CONST_IMAG) >= paramCount(r, PARAM_CONST_REAL);
}
// One point makes k = 0: no number of bits would name a symbol.
bool twoPoints(const BlockRecord* r, const zyArray*) {
  return paramCount(r, PARAM_CONST_REAL) >= 2;
}

// The validation sequence. Once it passes outside the sizes-only exemption, the codes are
// in range, M is a whole number of at least 2 (a power of two for bit input), N is a whole
// number of at least 1, and the parameters that the scheme reads are present.
// clang-format off
constexpr ValidationStep SEQUENCE[] = {
    // runs when   parameter                 passes when   exempt      message
    {always,       PARAM_INPUT_TYPE,         codeUpTo<2>,  NOT_EXEMPT, INPUT_TYPE_RANGE},
    {always,       PARAM_ORDERING,           codeUpTo<2>,  NOT_EXEMPT, ORDERING_RANGE},
    {always,       PARAM_POWER_TYPE,         codeUpTo<3>,  NOT_EXEMPT, POWER_TYPE_RANGE},
    {always,       PARAM_MOD_SCHEME,         codeUpTo<6>,  NOT_EXEMPT, MOD_SCHEME_RANGE},
    {bitInput,     PARAM_M_ARY,              bitInputMAry, EXEMPT,     M_ARY_BIT_INPUT},
    {integerInput, PARAM_M_ARY,              atLeast<2>,   EXEMPT,     M_ARY_INTEGER_INPUT},
    {integerPam,   PARAM_M_ARY,              even,         EXEMPT,     M_ARY_EVEN},
    {integerQam,   PARAM_M_ARY,              powerOfTwo,   EXEMPT,     M_ARY_POWER_OF_TWO},
    {byMinDistance, PARAM_MIN_DISTANCE,      positiveReal, EXEMPT,     MIN_DISTANCE_VALUE},
    {byAvgPower,   PARAM_AVG_POWER,          positiveReal, EXEMPT,     AVG_POWER_VALUE},
    {byPeakPower,  PARAM_PEAK_POWER,         positiveReal, EXEMPT,     PEAK_POWER_VALUE},
    {always,       PARAM_PHASE_OFFSET,       realScalar,   EXEMPT,     PHASE_OFFSET_VALUE},
    {always,       PARAM_SAMPLES_PER_SYMBOL, atLeast<1>,   EXEMPT,     SAMPLES_PER_SYMBOL_VALUE},
    {general,      PARAM_CONST_REAL,         notEmpty,     EXEMPT,     CONSTELLATION_DEFINED},
    {general,      PARAM_CONST_IMAG,         notEmpty,     EXEMPT,     CONSTELLATION_DEFINED},
};

// Checks of our own for what the sequence leaves open: values the block could not use as
// it uses them, and combinations that would read past a parameter or a work vector. They
// run only once the whole sequence has passed, so that every parameter set the sequence
// rejects keeps the sequence's message.
constexpr ValidationStep COMBINATIONS[] = {
    // runs when   parameter                 passes when   exempt      message
    {bitInput,     PARAM_M_ARY,              fitsInt32,    EXEMPT,     M_ARY_BIT_INPUT},
    {integerInput, PARAM_M_ARY,              fitsInt32,    EXEMPT,     M_ARY_INTEGER_INPUT},
    {oqpsk,        PARAM_M_ARY,              isFour,       EXEMPT,     M_ARY_OQPSK},
    {byMinDistance, PARAM_MIN_DISTANCE,      doubleClass,  EXEMPT,     MIN_DISTANCE_VALUE},
    {byAvgPower,   PARAM_AVG_POWER,          doubleClass,  EXEMPT,     AVG_POWER_VALUE},
    {byPeakPower,  PARAM_PEAK_POWER,         doubleClass,  EXEMPT,     PEAK_POWER_VALUE},
    {always,       PARAM_PHASE_OFFSET,       doubleClass,  EXEMPT,     PHASE_OFFSET_VALUE},
    {always,       PARAM_SAMPLES_PER_SYMBOL, fitsInt32,    EXEMPT,     SAMPLES_PER_SYMBOL_VALUE},
    {general,      PARAM_CONST_REAL,         realDoubles,  EXEMPT,     CONSTELLATION_CLASS},
    {general,      PARAM_CONST_IMAG,         realDoubles,  EXEMPT,     CONSTELLATION_CLASS},
    {general,      PARAM_CONST_IMAG,         imagPerReal,  EXEMPT,     CONSTELLATION_IMAG_COUNT},
    {generalBits,  PARAM_CONST_REAL,         twoPoints,    EXEMPT,     CONSTELLATION_ONE_POINT},
};
// clang-format on

const char* valueFailure(const BlockRecord* record) {
  if (const char* failure = firstFailure(record, SEQUENCE)) return failure;
  return firstFailure(record, COMBINATIONS);
}

}  // namespace

void checkParameterValues(BlockRecord* record) {
  if (const char* failure = valueFailure(record)) record->errorStatus = failure;
}

void mdlCheckParameters(BlockRecord* record) {
  const char* failure = valueFailure(record);
  if (failure == nullptr && runInProgress(record)) failure = runningChangeMisfit(record);
  if (failure != nullptr) record->errorStatus = failure;
}
