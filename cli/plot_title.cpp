/*
 * Words a plot's heading: schemeTitle() names the scheme, its input and labels and, where it
 * applies, the power rule, while settingsTitle() covers phase offset, sampling and framing. Both
 * just read their arguments; runPlot() calls them before it moves the parameters into the model,
 * and puts the second in front of the input's description as the subtitle.
 */
#include "cli/plot_title.h"

#include <cmath>
#include <cstdio>

#include "quarnelflux/scheme_traits.h"

namespace qfcli {
namespace {

// Up to six significant digits without trailing zeros: 0.78539816 gives "0.785398" and 2.0 gives
// "2".
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Codes other than the two tested read as average power.
std::string powerRule(const qfengine::DialogParams& params) {
  const int32_t rule = params.code(PARAM_POWER_TYPE);
  if (rule == POWER_MIN_DISTANCE)
    return "minimum distance " + number(params.first(PARAM_MIN_DISTANCE));
  if (rule == POWER_PEAK) return "peak power " + number(params.first(PARAM_PEAK_POWER));
  return "average power " + number(params.first(PARAM_AVG_POWER));
}

}  // namespace

std::string schemeTitle(const qfengine::SymbolAlphabet& alphabet,
                        const qfengine::DialogParams& params) {
  const std::string m = std::to_string(alphabet.tableSize);
  std::string title;
  switch (alphabet.scheme) {
    case SCHEME_PSK:
      title = m + "-PSK";
      break;
    case SCHEME_DPSK:
      title = m + "-DPSK";
      break;
    case SCHEME_PAM:
      title = m + "-PAM";
      break;
    case SCHEME_QAM:
      title = m + "-QAM";
      break;
    case SCHEME_OQPSK:
      title = "OQPSK";
      break;
    default:
      title = "general constellation of " + m + " points";
  }
  if (!alphabet.bitInput) {
    title += ", integer input";
  } else if (schemeTraits(alphabet.scheme).fixedPoints > 0) {
    // The label ordering is left out here; grayOrdering is read just for schemes without fixed
    // points.
    title += ", bit input (" + std::to_string(alphabet.bits) + " bits a symbol)";
  } else {
    title += ", bit input with " + std::string(alphabet.grayOrdering ? "Gray" : "binary") +
             " labels of " + std::to_string(alphabet.bits) + " bits";
  }
  if (schemeTraits(alphabet.scheme).scaledByPower) {
    title += ", " + powerRule(params);
  }
  return title;
}

std::string settingsTitle(const qfengine::SymbolAlphabet& alphabet,
                          const qfengine::DialogParams& params,
                          const qfengine::SignalOptions& signal) {
  std::string title;
  if (alphabet.scheme != SCHEME_PAM && alphabet.scheme != SCHEME_GENERAL) {
    title = "phase offset " + number(params.first(PARAM_PHASE_OFFSET)) + " rad, ";
  }
  // Held as a double for number(), and so that doubling it cannot overflow an integer.
  const double n = params.code(PARAM_SAMPLES_PER_SYMBOL);
  // N = 4 gives "N = 4 (8 samples a symbol, Q delayed by 4), "; both branches end in a comma
  // because the frame setting follows.
  if (schemeTraits(alphabet.scheme).symbol == SchemeSymbol::delayedPoint) {
    // The quadrature part is delayed by N samples, half of the 2N a symbol lasts.
    title += "N = " + number(n) + " (" + number(2 * n) + " samples a symbol, Q delayed by " +
             number(n) + "), ";
  } else {
    title += number(n) + (n == 1 ? " sample" : " samples") + " per symbol, ";
  }
  if (signal.frameData == FRAME_SAMPLE_BASED) {
    title += "sample-based";
  } else if (signal.frameData == FRAME_UNRESOLVED) {
    title += "frame setting unresolved";
  } else {
    title += "frame-based";
  }
  return title;
}

}  // namespace qfcli
