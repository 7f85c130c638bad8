/*
 * Gives the texts that the command line shows and accepts for the dialog parameters, each chosen
 * by its index. Values are read first as a code name and then as an array literal, while
 * defaultText runs the other way, from stored defaults to a name or literal. The help texts build
 * their lists of schemes from SCHEME_TRAITS through predicates, so they follow the table instead
 * of repeating it.
 */
#include "cli/options/dialog_param_text.h"

#include <cstdio>

#include "cli/options/array_literal.h"
#include "cli/options/scheme_lists.h"
#include "engine/dialog_param_rows.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

std::string mAryHelp() {
  std::string text = "points of a " + listedSchemes(takesMAry, schemeLabel) + " constellation (M)";
  // The code is also the row's index in SCHEME_TRAITS, so the codes in this range must match the
  // table's order. Rows whose fixedPoints is 0 add no default to the text.
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    const SchemeTraits& row = SCHEME_TRAITS[code];
    if (row.fixedPoints > 0) {
      text += "; default " + std::to_string(row.fixedPoints) + " for " + std::string(row.name);
    }
  }
  return text;
}

std::string help(int index) {
  switch (index) {
    case PARAM_M_ARY:
      return mAryHelp();
    case PARAM_INPUT_TYPE:
      return "what the input carries: bit (bits, first read most significant) or integer "
             "(symbol indices)";
    case PARAM_ORDERING:
      return "how bits name a point: binary (as a number) or gray (a Gray label decoded to the "
             "table index)";
    case PARAM_POWER_TYPE:
      // The predicate picks the schemes by a trait of their row, so a scheme added with that trait
      // appears here without an edit.
      return "scaling of " +
             listedSchemes([](const SchemeTraits& row) { return row.scaledByPower; }, schemeLabel,
                           "and") +
             ": min-distance, average or peak; by default the points have average power "
             "--avg-power";
    case PARAM_MIN_DISTANCE:
      return "minimum distance between points (power type min-distance)";
    case PARAM_AVG_POWER:
      return "average power of the points (power type average)";
    case PARAM_PEAK_POWER:
      return "peak power of the points (power type peak)";
    case PARAM_PHASE_OFFSET:
      return "rotation of the constellation in radians";
    case PARAM_SAMPLES_PER_SYMBOL:
      return "output samples for each symbol (N); " +
             listedSchemes([](const SchemeTraits& row) { return row.periodsPerSymbol() == 2; },
                           schemeLabel) +
             " writes 2N samples a symbol";
    case PARAM_CONST_REAL:
      return "real parts of a general constellation's points";
    case PARAM_CONST_IMAG:
      return "imaginary parts of a general constellation's points";
    case PARAM_MOD_SCHEME:
      return "modulation scheme: " + listedSchemes(anyScheme, schemeName);
    default:
      // An index without a case gets an empty help text, not an error.
      return {};
  }
}

}  // namespace

qfhost::ArrayPtr parseDialogParamValue(int index, std::string_view text) {
  // Names come first; a name is stored as a real scalar holding its code, just as if the number
  // had been typed.
  if (std::optional<int32_t> code = qfengine::codeNamed(index, text)) {
    return qfhost::makeScalar(static_cast<double>(*code));
  }
  try {
    return parseArrayLiteral(text);
  } catch (const qfengine::UsageError& error) {
    // The inner message quotes only the text, so the option's name is put in front here.
    throw qfengine::UsageError("--" + std::string(qfengine::dialogParamRows()[index].option) +
                               ": " + error.what());
  }
}

std::string defaultText(int index) {
  const qfengine::DialogParamRow& row = qfengine::dialogParamRows()[index];
  // Only a single default can be shown as a name. Otherwise the values are joined by commas:
  // defaults 1 and 2 give "1,2", which parseArrayLiteral reads back as a 1x2 row, and no defaults
  // give empty text, its 0x0 array.
  if (row.defaultValues.size() == 1) {
    for (const qfengine::CodeName& code : row.codes) {
      if (code.code == row.defaultValues[0]) return std::string(code.name);
    }
  }
  std::string text;
  for (size_t i = 0; i < row.defaultValues.size(); ++i) {
    text += (i == 0 ? "" : ",") + numberLiteral(row.defaultValues[i]);
  }
  return text;
}

std::string dialogParamHelp(int index) {
  return help(index);
}

}  // namespace qfcli
