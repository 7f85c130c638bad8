/*
 * Lists schemes by walking the traits table, with one function choosing rows and another writing
 * them. The small functions at the end are ready-made choices for those two roles.
 */
#include "cli/options/scheme_lists.h"

#include <vector>

#include "cli/options/word_list.h"
#include "engine/typed_scheme_names.h"

namespace qfcli {

std::string listedSchemes(SchemeTest wanted, SchemeText text, std::string_view conjunction) {
  std::vector<std::string> texts;
  // The code is also the table index, and LAST_SCHEME itself is included.
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    if (wanted(SCHEME_TRAITS[code])) texts.push_back(text(SCHEME_TRAITS[code]));
  }
  return wordList(texts, conjunction);
}

bool anyScheme(const SchemeTraits&) {
  return true;
}

bool takesMAry(const SchemeTraits& row) {
  return qfengine::schemeTakesMAry(row);
}

std::string schemeName(const SchemeTraits& row) {
  return std::string(row.name);
}

std::string schemeLabel(const SchemeTraits& row) {
  return std::string(row.label);
}

}  // namespace qfcli
