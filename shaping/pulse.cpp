/*
 * Turns pulse shapes into names and back, fills in default spans, words titles and judges
 * parameters, without computing the pulse itself. An unset span is resolved through spanOf, so the
 * title and the tap limit work from the same number. pulseProblem returns its sentence instead of
 * throwing, which leaves the caller to decide how to refuse.
 */
#include "shaping/pulse.h"

#include <array>
#include <cstdio>

#include "engine/number_text.h"

namespace qfshaping {
namespace {

// Indexed by the enum's value in both directions, so the order must stay that of PulseShape.
constexpr std::array<std::string_view, 4> NAMES = {"rect", "rrc", "rc", "gaussian"};

}  // namespace

std::span<const std::string_view> pulseNames() {
  return NAMES;
}

std::string_view pulseName(PulseShape shape) {
  return NAMES[static_cast<size_t>(shape)];
}

std::optional<PulseShape> parsePulseShape(std::string_view name) {
  for (size_t i = 0; i < NAMES.size(); ++i) {
    if (NAMES[i] == name) return static_cast<PulseShape>(i);
  }
  return std::nullopt;
}

int defaultSpan(PulseShape shape) {
  switch (shape) {
    case PulseShape::rect:
      return 0;
    case PulseShape::rrc:
    case PulseShape::rc:
      return 10;
    case PulseShape::gaussian:
      return 4;
  }
  return 0;
}

int spanOf(const Pulse& pulse) {
  return pulse.span.value_or(defaultSpan(pulse.shape));
}

std::string pulseTitle(const Pulse& pulse) {
  char parameter[48];
  switch (pulse.shape) {
    case PulseShape::rect:
      return "";
    case PulseShape::rrc:
    case PulseShape::rc:
      std::snprintf(parameter, sizeof parameter, "rolloff %g", pulse.rolloff);
      break;
    case PulseShape::gaussian:
      std::snprintf(parameter, sizeof parameter, "BT %g", pulse.bt);
      break;
  }
  const char* name = pulse.shape == PulseShape::rrc  ? "root-raised-cosine"
                     : pulse.shape == PulseShape::rc ? "raised-cosine"
                                                     : "Gaussian";
  return std::string(name) + " pulse, " + parameter + ", span " + std::to_string(spanOf(pulse));
}

std::optional<std::string> pulseProblem(const Pulse& pulse, int samplesPerSymbol) {
  if (pulse.shape == PulseShape::rect) return std::nullopt;
  if (pulse.shape == PulseShape::gaussian) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too; the
    // rolloff test does the same.
    if (!(pulse.bt > 0.0 && pulse.bt <= MAX_BT)) {
      return "bt must be greater than 0 and at most " + qfengine::numberText(MAX_BT) + ", not " +
             qfengine::numberText(pulse.bt);
    }
  } else if (!(pulse.rolloff > 0.0 && pulse.rolloff <= 1.0)) {
    return "rolloff must be greater than 0 and at most 1, not " +
           qfengine::numberText(pulse.rolloff);
  }
  if (pulse.span && (*pulse.span < 1 || *pulse.span > MAX_SPAN)) {
    return "span must be a whole number of symbols from 1 to " + std::to_string(MAX_SPAN) +
           ", not " + std::to_string(*pulse.span);
  }
  // The filter has span x samples + 1 taps, hence >= here: span 10 at 104857 samples gives 1048570
  // and passes, at 104858 it gives 1048580 and is refused. A given span has already been held to
  // MAX_SPAN, which keeps the product small.
  if (static_cast<long>(spanOf(pulse)) * samplesPerSymbol >= MAX_TAPS) {
    return "span of " + std::to_string(spanOf(pulse)) + " symbols at " +
           std::to_string(samplesPerSymbol) + " samples a symbol makes more than " +
           std::to_string(MAX_TAPS) + " filter taps";
  }
  return std::nullopt;
}

}  // namespace qfshaping
