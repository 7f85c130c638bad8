/*
 * Divides the elements the output port delivers per step, times the shaping factor, by the port's
 * sample time, and gives no rate unless a sample time was set.
 */
#include "cli/output_sample_rate.h"

#include <cmath>
#include <string>

#include "engine/errors.h"

namespace qfcli {

std::optional<double> outputSampleRate(const ModelOptions& options, const qfengine::Model& model,
                                       int shapingFactor) {
  if (!options.sampleTimeGiven()) return std::nullopt;
  const double period = model.outputPort().sampleTime;
  // The test is negated so that a NaN period also gives no rate.
  if (!(period > 0.0 && std::isfinite(period))) return std::nullopt;
  const double perStep = model.sampleBased() ? 1.0 : static_cast<double>(model.outputWidth());
  // A frame of 100 samples lasting 0.5 s, shaped by 4, gives 100 * 4 / 0.5 = 800.
  const double rate = perStep * shapingFactor / period;
  // A rate beyond the largest double would be recorded as no number at all.
  if (!std::isfinite(rate)) {
    const bool output = options.signalOptions().sampleTimePort == qfengine::SampleTimePort::output;
    throw qfengine::UsageError(
        std::string(output ? "--output-sample-time" : "--sample-time") + ": \"" +
        (output ? options.outputSampleTime : options.sampleTime) +
        "\" is too short for a SigMF recording: its sample rate, in samples a second, would be "
        "infinite");
  }
  return rate;
}

}  // namespace qfcli
