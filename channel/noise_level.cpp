/*
 * Decides whether a noise level can be set against a signal. One function returns the complaint as
 * a sentence, or nothing; the other throws that sentence, and otherwise gives the variance. The
 * inputs are judged before the variance is computed from them, so the formula is never given a NaN
 * or an infinity.
 */
#include "channel/noise_level.h"

#include <cmath>
#include <stdexcept>

#include "engine/number_text.h"

namespace qfchannel {
namespace {

// NaN fails the comparison and infinity the finiteness test, so both are reported just as 0 or -1
// is.
std::optional<std::string> notAboveZero(const char* name, double value) {
  if (value > 0.0 && std::isfinite(value)) return std::nullopt;
  return std::string(name) + " must be a finite number above 0, not " + qfengine::numberText(value);
}

}  // namespace

std::string_view noiseReferenceName(NoiseReference reference) {
  switch (reference) {
    case NoiseReference::snr:
      return "snr";
    case NoiseReference::esn0:
      return "esn0";
    case NoiseReference::ebn0:
      return "ebn0";
  }
  return "snr";
}

std::optional<std::string> noiseLevelProblem(NoiseLevel level, double signalPower,
                                             double samplesPerSymbol, double bitsPerSymbol) {
  const std::string name(noiseReferenceName(level.reference));
  if (!std::isfinite(level.db)) {
    return name + " must be a finite number of dB, not " + qfengine::numberText(level.db);
  }
  // All three checks have run before the loop starts; it returns the first complaint, so a power
  // and a bit count both at 0 report the power.
  for (auto problem : {notAboveZero("signal power", signalPower),
                       notAboveZero("samples per symbol", samplesPerSymbol),
                       notAboveZero("bits per symbol", bitsPerSymbol)}) {
    if (problem) return problem;
  }
  const double variance = noiseVariance(level, signalPower, samplesPerSymbol, bitsPerSymbol);
  // Finite inputs can still overflow or underflow here, and the negated test also catches NaN.
  if (!(variance > 0.0 && std::isfinite(variance))) {
    return name + " of " + qfengine::numberText(level.db) + " dB gives a noise variance of " +
           qfengine::numberText(variance) + ", which must be a finite number above 0";
  }
  return std::nullopt;
}

double checkedNoiseVariance(NoiseLevel level, double signalPower, double samplesPerSymbol,
                            double bitsPerSymbol) {
  if (auto problem = noiseLevelProblem(level, signalPower, samplesPerSymbol, bitsPerSymbol)) {
    throw std::invalid_argument(*problem);
  }
  return noiseVariance(level, signalPower, samplesPerSymbol, bitsPerSymbol);
}

}  // namespace qfchannel
