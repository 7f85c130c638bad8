#include "cli/options/typed_scheme_names.h"

#include <algorithm>
#include <cctype>

#include "cli/options/scheme_lists.h"
#include "quarnelflux/scheme_traits.h"

namespace qfcli {
namespace {

// Names of one M of a row. They stay out of the traits rows, which say what a scheme code
// is: these name no code, only a common choice of M (and for QPSK a placement of its
// points), which only a message needs.
struct NamedChoice {
  std::string_view name;
  int32_t scheme;
  int32_t mAry;
  std::string_view note;
};

constexpr NamedChoice NAMED_CHOICES[] = {
    {"bpsk", SCHEME_PSK, 2, ""},
    // Point i of M-PSK lies at i * 2 pi / M plus the phase offset, so QPSK's four points lie
    // on the axes unless the offset turns them by pi/4.
    {"qpsk", SCHEME_PSK, 4,
     ", adding --phase-offset 0.7853981633974483 (pi/4) for its points at odd multiples of "
     "pi/4 as other tools place them (point i lies at i pi/2 plus the offset)"},
};

std::string lowered(std::string_view text) {
  std::string low(text);
  std::transform(low.begin(), low.end(), low.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return low;
}

// The digits of "16" in "16qam", "16-qam", "qam16" or "qam_16", once the row's name is taken
// off; empty when the rest is not such a number.
std::string numberBeside(const std::string& text, std::string_view name) {
  std::string rest;
  if (text.size() > name.size() && text.compare(0, name.size(), name) == 0) {
    rest = text.substr(name.size());
    if (rest[0] == '-' || rest[0] == '_') rest.erase(0, 1);
  } else if (text.size() > name.size() &&
             text.compare(text.size() - name.size(), name.size(), name) == 0) {
    rest = text.substr(0, text.size() - name.size());
    if (rest.back() == '-' || rest.back() == '_') rest.pop_back();
  }
  const bool number = !rest.empty() && rest.size() <= 9 && rest[0] != '0' &&
                      rest.find_first_not_of("0123456789") == std::string::npos;
  return number ? rest : "";
}

}  // namespace

std::string typedSchemeOptions(std::string_view text) {
  const std::string low = lowered(text);
  for (const NamedChoice& choice : NAMED_CHOICES) {
    if (low == choice.name) {
      return "--scheme " + schemeName(SCHEME_TRAITS[choice.scheme]) + " --m-ary " +
             std::to_string(choice.mAry) + std::string(choice.note);
    }
  }
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    const SchemeTraits& row = SCHEME_TRAITS[code];
    if (low == row.name && text != row.name) return "--scheme " + schemeName(row);
    if (!takesMAry(row)) continue;
    const std::string m = numberBeside(low, row.name);
    if (!m.empty()) return "--scheme " + schemeName(row) + " --m-ary " + m;
  }
  return "";
}

}  // namespace qfcli
