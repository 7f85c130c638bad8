// Schemes named in prose, from their traits rows: the help and the generated descriptions
// list the schemes a rule concerns without a list of their own to keep in step.
#pragma once

#include <string>
#include <string_view>

#include "quarnelflux/scheme_traits.h"

namespace qfcli {

using SchemeTest = bool (*)(const SchemeTraits& row);
using SchemeText = std::string (*)(const SchemeTraits& row);

// The schemes `wanted` picks, in code order, each as `text` writes it, as a sentence lists
// them ("PAM and QAM" with the conjunction "and").
std::string listedSchemes(SchemeTest wanted, SchemeText text, std::string_view conjunction = "or");

bool anyScheme(const SchemeTraits& row);
// M gives its points: a PSK, DPSK, PAM or QAM constellation of M points.
bool takesMAry(const SchemeTraits& row);
std::string schemeName(const SchemeTraits& row);
std::string schemeLabel(const SchemeTraits& row);

}  // namespace qfcli
