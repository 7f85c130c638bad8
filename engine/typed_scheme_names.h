// Schemes typed as other tools and papers name them ("16qam", "qam16", "16-QAM", "8psk",
// "qpsk", "bpsk"), which name no scheme code: the scheme and M each stands for, read by
// qfmod and by Python alike for the message that refuses the name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quarnelflux/scheme_traits.h"

namespace qfengine {

struct TypedScheme {
  int32_t scheme = 0;
  int32_t mAry = 0;  // 0: the text names no M ("QAM")
  // QPSK's points lie on the axes unless the phase offset turns them by pi/4, where other
  // tools place them; the message says so.
  bool quarterTurnNote = false;
};

// The scheme and M of "16qam", "qam16", "16-QAM", "qpsk" (PSK, M 4) or "QAM" (a scheme's
// name in other letters); nothing for any other text, a scheme's own name included.
std::optional<TypedScheme> typedScheme(std::string_view text);

// Whether M gives a scheme's points: a PSK, DPSK, PAM or QAM constellation of M points.
bool schemeTakesMAry(const SchemeTraits& row);

}  // namespace qfengine
