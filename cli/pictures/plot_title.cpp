/*
 * Builds the title and subtitle text of a plot from a model's alphabet, dialog parameters and
 * signal options. Both functions look up the scheme's traits row and let its flags decide which
 * phrases appear. Phrases are joined by ", ", the places where fittedTitle prefers to break a long
 * title.
 */
#include "cli/pictures/plot_title.h"

#include <cmath>
#include <cstdio>

#include "quarnelflux/scheme_traits.h"

namespace qfcli {
namespace {

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Any rule other than minimum distance or peak power is worded as average power.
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
  const SchemeTraits& row = schemeTraits(alphabet.scheme);
  std::string title;
  // The order matters: a scheme with a fixed number of points goes by its label alone, even if a
  // later test would also hold.
  if (row.fixedPoints > 0) {
    title = std::string(row.label);
  } else if (row.symbol == SchemeSymbol::none || row.pointsGiven) {
    title = "general constellation of " + m + " points";
  } else {
    title = m + "-" + std::string(row.label);
  }
  if (!alphabet.bitInput) {
    title += ", integer input";
  } else if (row.fixedPoints > 0) {
    title += ", bit input (" + std::to_string(alphabet.bits) + " bits a symbol)";
  } else {
    title += ", bit input with " + std::string(alphabet.grayOrdering ? "Gray" : "binary") +
             " labels of " + std::to_string(alphabet.bits) + " bits";
  }
  if (row.scaledByPower) {
    title += ", " + powerRule(params);
  }
  return title;
}

std::string settingsTitle(const qfengine::SymbolAlphabet& alphabet,
                          const qfengine::DialogParams& params,
                          const qfengine::SignalOptions& signal) {
  std::string title;
  const SchemeTraits& row = schemeTraits(alphabet.scheme);
  if (row.turnedByPhaseOffset) {
    title = "phase offset " + number(params.first(PARAM_PHASE_OFFSET)) + " rad, ";
  }
  // Held as a double so that number() can print it and its double without a decimal point: 4 gives
  // "4" and 8.
  const double n = params.code(PARAM_SAMPLES_PER_SYMBOL);
  // With N = 4 this reads "N = 4 (8 samples a symbol, Q delayed by 4)".
  if (row.periodsPerSymbol() == 2) {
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
