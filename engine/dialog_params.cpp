#include "engine/dialog_params.h"

#include <cmath>
#include <string>

#include "engine/array_literal.h"
#include "engine/errors.h"
#include "quarnelflux/symbol_sizes.h"

namespace qfengine {
namespace {

constexpr CodeName INPUT_TYPES[] = {{"bit", INPUT_BIT}, {"integer", INPUT_INTEGER}};
constexpr CodeName ORDERINGS[] = {{"binary", ORDER_BINARY}, {"gray", ORDER_GRAY}};
constexpr CodeName POWER_TYPES[] = {
    {"min-distance", POWER_MIN_DISTANCE}, {"average", POWER_AVERAGE}, {"peak", POWER_PEAK}};
constexpr CodeName SCHEMES[] = {{"psk", SCHEME_PSK},         {"dpsk", SCHEME_DPSK},
                                {"pam", SCHEME_PAM},         {"qam", SCHEME_QAM},
                                {"general", SCHEME_GENERAL}, {"oqpsk", SCHEME_OQPSK}};

constexpr DialogParamSpec SPECS[NUM_DIALOG_PARAMS] = {
    {"m-ary", "16", {}, "M-ary number: points of a PSK, DPSK, PAM or QAM constellation"},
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
    {"samples-per-symbol", "1", {}, "output samples for each symbol"},
    {"const-real", "1,0,-1,0", {}, "real parts of a general constellation's points"},
    {"const-imag", "0,1,0,-1", {}, "imaginary parts of a general constellation's points"},
    {"scheme", "qam", SCHEMES, "modulation scheme: psk, dpsk, pam, qam, general or oqpsk"},
};

}  // namespace

std::span<const DialogParamSpec, NUM_DIALOG_PARAMS> dialogParamSpecs() {
  return SPECS;
}

std::optional<int> findDialogParam(std::string_view option) {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    if (SPECS[i].option == option) return i;
  }
  return std::nullopt;
}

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

DialogParams::DialogParams() {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    values_[i] = parseDialogParamValue(i, SPECS[i].defaultText);
  }
}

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

int32_t DialogParams::constellationSize() const {
  return ::constellationSize(
      code(PARAM_MOD_SCHEME), [this] { return code(PARAM_M_ARY); },
      [this] { return count(PARAM_CONST_REAL); });
}

int32_t DialogParams::bitsPerSymbol() const {
  return ::bitsPerSymbol(constellationSize());
}

}  // namespace qfengine
