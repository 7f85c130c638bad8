#include "engine/typed_scheme_names.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qfengine {
namespace {

// Names of one M of a row. They stay out of the traits rows, which say what a scheme code
// is: these name no code, only a common choice of M (and for QPSK a placement of its
// points), which only a message needs.
struct NamedChoice {
  std::string_view name;
  int32_t scheme;
  int32_t mAry;
  bool quarterTurnNote;
};

constexpr NamedChoice NAMED_CHOICES[] = {
    {"bpsk", SCHEME_PSK, 2, false},
    // Point i of M-PSK lies at i * 2 pi / M plus the phase offset, so QPSK's four points lie
    // on the axes unless the offset turns them by pi/4.
    {"qpsk", SCHEME_PSK, 4, true},
};

std::string lowered(std::string_view text) {
  std::string low(text);
  std::transform(low.begin(), low.end(), low.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return low;
}

// The number 16 of "16qam", "16-qam", "qam16" or "qam_16", once the row's name is taken
// off; 0 when the rest is not such a number.
int32_t numberBeside(const std::string& text, std::string_view name) {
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
  return number ? static_cast<int32_t>(std::stol(rest)) : 0;
}

}  // namespace

bool schemeTakesMAry(const SchemeTraits& row) {
  return row.fixedPoints == 0 && !row.pointsGiven;
}

std::optional<TypedScheme> typedScheme(std::string_view text) {
  const std::string low = lowered(text);
  for (const NamedChoice& choice : NAMED_CHOICES) {
    if (low == choice.name) return TypedScheme{choice.scheme, choice.mAry, choice.quarterTurnNote};
  }
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    const SchemeTraits& row = SCHEME_TRAITS[code];
    if (low == row.name && text != row.name) return TypedScheme{code, 0, false};
    if (!schemeTakesMAry(row)) continue;
    const int32_t m = numberBeside(low, row.name);
    if (m > 0) return TypedScheme{code, m, false};
  }
  return std::nullopt;
}

}  // namespace qfengine
