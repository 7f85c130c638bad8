/*
 * Builds the impairment stages the settings call for and passes samples through them in a fixed
 * order: multipath, clock, carrier, phase noise, IQ, noise. A stage that does not apply stays an
 * empty optional and is skipped. Without a clock the samples are copied to the output and changed
 * in place; with one, the output's growth tells how many samples the later stages get.
 */
#include "channel/channel.h"

#include <stdexcept>

namespace qfchannel {

Channel::Channel(const ChannelSettings& settings) : settings_(settings) {
  validate(settings_);
  // Each random stage's seed depends only on this seed and the stage itself, so switching another
  // stage on or off leaves it unchanged.
  const uint64_t seed = settings_.seed;
  if (applies(settings_, Stage::multipath)) {
    multipath_.emplace(settings_.multipath, stageSeed(seed, Stage::multipath));
  }
  if (applies(settings_, Stage::clock)) clock_.emplace(settings_.clock);
  if (applies(settings_, Stage::carrier)) carrier_.emplace(settings_.carrier);
  if (applies(settings_, Stage::phaseNoise)) {
    phaseNoise_.emplace(settings_.phaseNoise, stageSeed(seed, Stage::phaseNoise));
  }
  if (applies(settings_, Stage::iq)) iq_.emplace(settings_.iq);
  if (applies(settings_, Stage::noise)) {
    noise_.emplace(settings_.noise.variance, stageSeed(seed, Stage::noise));
  }
}

void Channel::applyAfterClock(std::span<std::complex<double>> samples) {
  if (carrier_) carrier_->apply(samples);
  if (phaseNoise_) phaseNoise_->apply(samples);
  if (iq_) iq_->apply(samples);
  if (noise_) {
    // std::complex<double> is laid out as two doubles, re then im: the noise channel's
    // interleaved samples.
    noise_->apply(std::span<double>(reinterpret_cast<double*>(samples.data()), 2 * samples.size()));
  }
}

void Channel::process(std::span<const std::complex<double>> input,
                      std::vector<std::complex<double>>& output) {
  if (finished_) throw std::logic_error("channel: input after finish()");
  // Kept as an index because appending may reallocate output; samples already there are left
  // alone.
  const size_t start = output.size();
  if (!clock_) {
    output.insert(output.end(), input.begin(), input.end());
    const std::span<std::complex<double>> mine(output.data() + start, input.size());
    if (multipath_) multipath_->apply(mine);
    applyAfterClock(mine);
    return;
  }
  std::span<const std::complex<double>> timed = input;
  if (multipath_) {
    // The input is const and multipath works in place, hence the copy.
    scratch_.assign(input.begin(), input.end());
    multipath_->apply(scratch_);
    timed = scratch_;
  }
  clock_->process(timed, output);
  applyAfterClock(std::span<std::complex<double>>(output.data() + start, output.size() - start));
}

void Channel::finish(std::vector<std::complex<double>>& output) {
  finished_ = true;
  if (!clock_) return;
  const size_t start = output.size();
  // What the clock gives up at the end still needs the later stages, whose state runs on from
  // process.
  clock_->finish(output);
  applyAfterClock(std::span<std::complex<double>>(output.data() + start, output.size() - start));
}

}  // namespace qfchannel
