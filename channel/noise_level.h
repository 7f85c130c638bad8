// The one check of a noise level and the signal it is set against, for every front end: the
// level in dB finite; the signal's power, the samples of a symbol period and the bits of a
// symbol finite and above 0; and the noise variance they give finite and above 0, so that no
// level is so low that the noise overflows nor so high that it adds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel/awgn.h"

namespace qfchannel {

// "ebn0", "esn0" or "snr".
std::string_view noiseReferenceName(NoiseReference reference);

// What is wrong, one sentence that begins with the argument's name (the level's reference
// name, "signal power", "samples per symbol" or "bits per symbol"), or nothing.
std::optional<std::string> noiseLevelProblem(NoiseLevel level, double signalPower,
                                             double samplesPerSymbol, double bitsPerSymbol);

// noiseVariance of arguments that noiseLevelProblem passes; throws std::invalid_argument
// with its sentence for any other.
double checkedNoiseVariance(NoiseLevel level, double signalPower, double samplesPerSymbol,
                            double bitsPerSymbol);

}  // namespace qfchannel
