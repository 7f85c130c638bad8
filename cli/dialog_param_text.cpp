/*
 * Converts dialog parameters between command-line text and values, and supplies their help.
 * Parsing tries the parameter's code names first and reads the text as an array literal only if
 * none matches; defaultText goes the other way, preferring a name to a number. The same parameter
 * index selects the spec and the help text.
 */
#include "cli/dialog_param_text.h"

#include <cstdio>

#include "cli/array_literal.h"
#include "engine/dialog_params.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

// Matched to parameters by position, so the order must follow the parameter indices. An entry left
// out at the end would compile and give an empty help text.
constexpr std::string_view HELP[NUM_DIALOG_PARAMS] = {
    "points of a PSK, DPSK, PAM or QAM constellation (M); default 4 for oqpsk",
    "what the input carries: bit (bits, first read most significant) or integer (symbol "
    "indices)",
    "how bits name a point: binary (as a number) or gray (a Gray label decoded to the "
    "table index)",
    "scaling of PAM and QAM: min-distance, average or peak; by default the points have "
    "average power --avg-power",
    "minimum distance between points (power type min-distance)",
    "average power of the points (power type average)",
    "peak power of the points (power type peak)",
    "rotation of the constellation in radians",
    "output samples for each symbol (N); OQPSK writes 2N samples a symbol",
    "real parts of a general constellation's points",
    "imaginary parts of a general constellation's points",
    "modulation scheme: psk, dpsk, pam, qam, general or oqpsk",
};

}  // namespace

qfhost::ArrayPtr parseDialogParamValue(int index, std::string_view text) {
  if (std::optional<int32_t> code = qfengine::codeNamed(index, text)) {
    return qfhost::makeScalar(static_cast<double>(*code));
  }
  try {
    return parseArrayLiteral(text);
  } catch (const qfengine::UsageError& error) {
    // Adds the option's name, which the literal parser is not given.
    throw qfengine::UsageError("--" + std::string(qfengine::dialogParamSpecs()[index].option) +
                               ": " + error.what());
  }
}

std::string defaultText(int index) {
  const qfengine::DialogParamSpec& spec = qfengine::dialogParamSpecs()[index];
  // Only a single value can stand for a code; a default of 1 and 2 is written as "1,2".
  if (spec.defaultValues.size() == 1) {
    for (const qfengine::CodeName& code : spec.codes) {
      if (code.code == spec.defaultValues[0]) return std::string(code.name);
    }
  }
  std::string text;
  for (size_t i = 0; i < spec.defaultValues.size(); ++i) {
    text += (i == 0 ? "" : ",") + numberLiteral(spec.defaultValues[i]);
  }
  return text;
}

std::string_view dialogParamHelp(int index) {
  // The index is not checked, so it must be below NUM_DIALOG_PARAMS.
  return HELP[index];
}

}  // namespace qfcli
