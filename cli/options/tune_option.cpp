/*
 * Splits a --tune text into step, parameter and value, and refuses it with a UsageError that
 * quotes the whole text.
 */
#include "cli/options/tune_option.h"

#include <optional>

#include "cli/options/model_options.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

uint64_t parseStep(const std::string& text, const std::string& tune) {
  // At most 19 digits are accepted, leading zeros included. Even nineteen nines fit in 64 bits, so
  // stoull cannot overflow.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    throw qfengine::UsageError("--tune \"" + tune + "\": STEP must be a whole number from 0");
  }
  return std::stoull(text);
}

std::string paramNames() {
  std::string names;
  for (const qfengine::DialogParamRow& row : qfengine::dialogParamRows()) {
    names += (names.empty() ? "" : ", ") + std::string(row.option);
  }
  return names;
}

}  // namespace

qfengine::Tune parseTune(const std::string& text) {
  const size_t colon = text.find(':');
  // The search starts at the colon, so an equals sign before it does not count, and later ones
  // stay in the value: "5:NAME=a=b" gives the value "a=b".
  const size_t equals = text.find('=', colon == text.npos ? 0 : colon);
  if (colon == text.npos || equals == text.npos) {
    throw qfengine::UsageError("--tune \"" + text + "\": expected STEP:NAME=VALUE");
  }
  qfengine::Tune tune;
  tune.step = parseStep(text.substr(0, colon), text);
  const std::string name = text.substr(colon + 1, equals - colon - 1);
  std::optional<int> index = qfengine::findDialogParam(name);
  if (!index) {
    throw qfengine::UsageError("--tune \"" + text + "\": \"" + name +
                               "\" is not a model parameter; NAME is one of " + paramNames());
  }
  tune.paramIndex = *index;
  // The index decides how the value is read.
  tune.value = parseDialogParamOption(*index, "--tune \"" + text + "\"", text.substr(equals + 1));
  return tune;
}

}  // namespace qfcli
