#include "cli/output_sample_rate.h"

#include <cmath>

namespace qfcli {

std::optional<double> outputSampleRate(const ModelOptions& options, const qfengine::Model& model,
                                       int shapingFactor) {
  if (!options.sampleTimeGiven()) return std::nullopt;
  const double period = model.outputPort().sampleTime;
  if (!(period > 0.0 && std::isfinite(period))) return std::nullopt;
  const double perStep = model.sampleBased() ? 1.0 : static_cast<double>(model.outputWidth());
  return perStep * shapingFactor / period;
}

}  // namespace qfcli
