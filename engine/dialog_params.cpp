/*
 * Keeps one table with a row for each dialog parameter and derives from it the option lookup, the
 * parsing of text, the defaults and the numeric reading of a value. Text goes through
 * parseDialogParamValue, which tries the row's code names before an array literal; DialogParams
 * keeps the resulting arrays and gives them out as pointers or, through first and code, as
 * numbers.
 */
#include "engine/dialog_params.h"

#include <cmath>
#include <string>

#include "engine/array_literal.h"
#include "engine/errors.h"

namespace qfengine {
namespace {

constexpr CodeName INPUT_TYPES[] = {{"bit", INPUT_CODE_BIT}, {"integer", INPUT_CODE_INTEGER}};
constexpr CodeName ORDERINGS[] = {{"binary", ORDERING_CODE_BINARY}, {"gray", ORDERING_CODE_GRAY}};
constexpr CodeName POWER_TYPES[] = {{"min-distance", POWER_CODE_MIN_DISTANCE},
                                    {"average", POWER_CODE_AVERAGE},
                                    {"peak", POWER_CODE_PEAK}};
constexpr CodeName SCHEMES[] = {{"psk", SCHEME_CODE_PSK},         {"dpsk", SCHEME_CODE_DPSK},
                                {"pam", SCHEME_CODE_PAM},         {"qam", SCHEME_CODE_QAM},
                                {"general", SCHEME_CODE_GENERAL}, {"oqpsk", SCHEME_CODE_OQPSK}};

// Row order is DialogParamIndex order: a row moved here would give its option name, default and
// code names to another parameter. A row with an empty code list takes array literals only.
constexpr DialogParamSpec SPECS[DIALOG_PARAM_COUNT] = {
    {"m-ary", "16", {}, "points of a PSK, DPSK, PAM or QAM constellation (M); default 4 for oqpsk"},
    {"input-type", "bit", INPUT_TYPES,
     "what the input carries: bit (bits, first read most significant) or integer (symbol "
     "indices)"},
    {"ordering", "gray", ORDERINGS,
     "how bits name a point: binary (as a number) or gray (a Gray label decoded to the "
     "table index)"},
    {"power-type", "average", POWER_TYPES,
     "scaling of PAM and QAM: min-distance, average or peak; by default the points have "
     "average power --avg-power"},
    {"min-distance", "2", {}, "minimum distance between points (power type min-distance)"},
    {"avg-power", "1", {}, "average power of the points (power type average)"},
    {"peak-power", "1", {}, "peak power of the points (power type peak)"},
    {"phase-offset", "0", {}, "rotation of the constellation in radians"},
    {"samples-per-symbol",
     "1",
     {},
     "output samples for each symbol (N); OQPSK writes 2N samples a symbol"},
    {"const-real", "1,0,-1,0", {}, "real parts of a general constellation's points"},
    {"const-imag", "0,1,0,-1", {}, "imaginary parts of a general constellation's points"},
    {"scheme", "qam", SCHEMES, "modulation scheme: psk, dpsk, pam, qam, general or oqpsk"},
};

}  // namespace

std::span<const DialogParamSpec, DIALOG_PARAM_COUNT> dialogParamSpecs() {
  return SPECS;
}

std::optional<int> findDialogParam(std::string_view option) {
  for (int i = 0; i < DIALOG_PARAM_COUNT; ++i) {
    if (SPECS[i].option == option) return i;
  }
  return std::nullopt;
}

// For input-type, "integer" matches a code name and gives the scalar 2, while "2" matches none and
// reaches the same value as a literal. The index must lie within the table.
qfhost::ArrayPtr parseDialogParamValue(int index, std::string_view text) {
  const DialogParamSpec& spec = SPECS[index];
  for (const CodeName& code : spec.codes) {
    if (code.name == text) return qfhost::makeScalar(static_cast<double>(code.code));
  }
  try {
    return parseArrayLiteral(text);
  } catch (const UsageError& error) {
    throw UsageError("--" + std::string(spec.option) + ": " + error.what());
  }
}

// Defaults take the same path as user text, so a default that does not parse would throw from
// here.
DialogParams::DialogParams() {
  for (int i = 0; i < DIALOG_PARAM_COUNT; ++i) {
    values_[i] = parseDialogParamValue(i, SPECS[i].defaultText);
  }
}

// The old array is replaced, so a pointer get() returned earlier for this index must be fetched
// again, as Model::tune does.
void DialogParams::set(int index, qfhost::ArrayPtr value) {
  values_.at(index) = std::move(value);
}

void DialogParams::setText(int index, std::string_view text) {
  set(index, parseDialogParamValue(index, text));
}

double DialogParams::first(int index) const {
  // Null for an empty array and for every class but double.
  const double* data = zyGetPr(get(index));
  return data != nullptr ? data[0] : std::nan("");
}

int32_t DialogParams::code(int index) const {
  const double value = first(index);
  // Written as a negation so that NaN, which fails both comparisons, also gives 0. The bounds are
  // exclusive and one beyond int32, because 2147483647.5 still truncates to a value that fits.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

double defaultMAry(int32_t schemeCode) {
  if (schemeCode == SCHEME_CODE_OQPSK) return OQPSK_M_ARY;
  double value = 0.0;
  parseNumber(SPECS[DIALOG_M_ARY].defaultText, value);
  return value;
}

int32_t bitsForPoints(double m) {
  if (!(m >= 1.0 && std::isfinite(m))) return 0;
  int exponent = 0;
  // frexp splits m into a fraction in [0.5, 1) and a power of two, so the exponent less one is
  // floor(log2 m) with no rounding of a logarithm: 16 is 0.5 * 2^5 and gives 4, 10 is 0.625 * 2^4
  // and gives 3.
  std::frexp(m, &exponent);
  return exponent - 1;
}

}  // namespace qfengine
