// The rate of a run's output samples, which a recording states and the plot's spectrum
// reads its frequency axis in.
#pragma once

#include <optional>

#include "cli/model_options.h"
#include "engine/model.h"

namespace qfcli {

// Output samples per second, when the user gave a sample time (else none): the output's
// elements per step over its sample time. A frame-based output's sample time is the period of
// a whole frame. A shaping stage after the block makes `shapingFactor` samples of each of
// the block's. Throws UsageError naming the sample-time option when the rate would be
// infinite.
std::optional<double> outputSampleRate(const ModelOptions& options, const qfengine::Model& model,
                                       int shapingFactor);

}  // namespace qfcli
