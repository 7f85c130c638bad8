#include "block/params/check_parameters.h"

#include <optional>

#include "block/params/running_fit.h"
#include "block/params/scalar_checks.h"
#include "block/params/validation_step.h"
#include "block/rules/param_read.h"
#include "block/rules/validation_messages.h"
#include "quarnelflux/dialog_params.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// --- When a row runs. The codes are read only by rows after the four code checks. --------

const SchemeTraits& scheme(const BlockRecord* r) {
  return schemeTraits(paramInt(r, PARAM_MOD_SCHEME));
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
bool integerEvenM(const BlockRecord* r) {
  return integerInput(r) && scheme(r).integerMAry == IntegerMAry::even;
}
bool integerPowerOfTwoM(const BlockRecord* r) {
  return integerInput(r) && scheme(r).integerMAry == IntegerMAry::powerOfTwo;
}
bool general(const BlockRecord* r) {
  return scheme(r).pointsGiven;
}
bool generalBits(const BlockRecord* r) {
  return general(r) && bitInput(r);
}
bool fixedPoints(const BlockRecord* r) {
  return scheme(r).fixedPoints > 0;
}

// The schemes scaled by power (PAM, QAM) read the one power parameter the type selects.
template <int32_t Power>
bool scaledBy(const BlockRecord* r) {
  return scheme(r).scaledByPower && paramInt(r, PARAM_POWER_TYPE) == Power;
}
constexpr auto byMinDistance = scaledBy<POWER_MIN_DISTANCE>;
constexpr auto byAvgPower = scaledBy<POWER_AVERAGE>;
constexpr auto byPeakPower = scaledBy<POWER_PEAK>;

// --- What a parameter must satisfy. ------------------------------------------------------

template <int High>
bool codeUpTo(const BlockRecord*, const zyArray* a) {
  return isIntegerScalar(a, 1.0, High);
}

constexpr auto schemeCode = codeUpTo<LAST_SCHEME>;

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
// A scheme of fixed points (OQPSK: four of two bits each) maps them whatever M says; the
// sizes follow M, so M must agree.
bool mIsFixed(const BlockRecord* r, const zyArray* a) {
  const auto points = static_cast<double>(scheme(r).fixedPoints);
  return valueIs(a, [points](double v) { return v == points; });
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
    // runs when         parameter                 passes when   exempt      message
    {always,             PARAM_INPUT_TYPE,         codeUpTo<2>,  NOT_EXEMPT, INPUT_TYPE_RANGE},
    {always,             PARAM_ORDERING,           codeUpTo<2>,  NOT_EXEMPT, ORDERING_RANGE},
    {always,             PARAM_POWER_TYPE,         codeUpTo<3>,  NOT_EXEMPT, POWER_TYPE_RANGE},
    {always,             PARAM_MOD_SCHEME,         schemeCode,   NOT_EXEMPT, MOD_SCHEME_RANGE},
    {bitInput,           PARAM_M_ARY,              bitInputMAry, EXEMPT,     M_ARY_BIT_INPUT},
    {integerInput,       PARAM_M_ARY,              atLeast<2>,   EXEMPT,     M_ARY_INTEGER_INPUT},
    {integerEvenM,       PARAM_M_ARY,              even,         EXEMPT,     M_ARY_EVEN},
    {integerPowerOfTwoM, PARAM_M_ARY,              powerOfTwo,   EXEMPT,     M_ARY_POWER_OF_TWO},
    {byMinDistance,      PARAM_MIN_DISTANCE,       positiveReal, EXEMPT,     MIN_DISTANCE_VALUE},
    {byAvgPower,         PARAM_AVG_POWER,          positiveReal, EXEMPT,     AVG_POWER_VALUE},
    {byPeakPower,        PARAM_PEAK_POWER,         positiveReal, EXEMPT,     PEAK_POWER_VALUE},
    {always,             PARAM_PHASE_OFFSET,       realScalar,   EXEMPT,     PHASE_OFFSET_VALUE},
    {always,             PARAM_SAMPLES_PER_SYMBOL, atLeast<1>,   EXEMPT,     SAMPLES_PER_SYMBOL_VALUE},
    {general,            PARAM_CONST_REAL,         notEmpty,     EXEMPT,     CONSTELLATION_DEFINED},
    {general,            PARAM_CONST_IMAG,         notEmpty,     EXEMPT,     CONSTELLATION_DEFINED},
};

// The checks that follow the sequence: values the block could not use as it uses them, and
// combinations that would read past a parameter or a work vector. They run only once the
// whole sequence has passed, so that every parameter set the sequence rejects gets the
// sequence's message.
constexpr ValidationStep COMBINATIONS[] = {
    // runs when         parameter                 passes when   exempt      message
    {bitInput,           PARAM_M_ARY,              fitsInt32,    EXEMPT,     M_ARY_BIT_INPUT},
    {integerInput,       PARAM_M_ARY,              fitsInt32,    EXEMPT,     M_ARY_INTEGER_INPUT},
    {fixedPoints,        PARAM_M_ARY,              mIsFixed,     EXEMPT,     M_ARY_OQPSK},
    {byMinDistance,      PARAM_MIN_DISTANCE,       doubleClass,  EXEMPT,     MIN_DISTANCE_VALUE},
    {byAvgPower,         PARAM_AVG_POWER,          doubleClass,  EXEMPT,     AVG_POWER_VALUE},
    {byPeakPower,        PARAM_PEAK_POWER,         doubleClass,  EXEMPT,     PEAK_POWER_VALUE},
    {always,             PARAM_PHASE_OFFSET,       doubleClass,  EXEMPT,     PHASE_OFFSET_VALUE},
    {always,             PARAM_SAMPLES_PER_SYMBOL, fitsInt32,    EXEMPT,     SAMPLES_PER_SYMBOL_VALUE},
    {general,            PARAM_CONST_REAL,         realDoubles,  EXEMPT,     CONSTELLATION_CLASS},
    {general,            PARAM_CONST_IMAG,         realDoubles,  EXEMPT,     CONSTELLATION_CLASS},
    {general,            PARAM_CONST_IMAG,         imagPerReal,  EXEMPT,     CONSTELLATION_IMAG_COUNT},
    {generalBits,        PARAM_CONST_REAL,         twoPoints,    EXEMPT,     CONSTELLATION_ONE_POINT},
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
