// The channel: its stages applied in the order channel_settings.h states (multipath and
// fading, sample clock and delay, carrier offset, phase noise, IQ imbalance and DC offset,
// white Gaussian noise), each seeded from the settings' seed and deterministic on every
// machine. A stream cut into calls anywhere gives the same samples as one call: every stage
// carries its state from call to call.
//
// Every stage but the clock gives one sample a sample. The clock gives about 1 + ppm 1e-6
// samples a sample and holds back the last few its interpolator looks ahead over until the
// next call or finish(); without a clock stage, process() gives its input's count at once and
// finish() nothing.
#pragma once

#include <complex>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "channel/awgn.h"
#include "channel/carrier_offset.h"
#include "channel/channel_settings.h"
#include "channel/clock_offset.h"
#include "channel/iq_imbalance.h"
#include "channel/multipath.h"
#include "channel/phase_noise.h"

namespace qfchannel {

class Channel {
 public:
  // Throws std::invalid_argument when the settings are out of range (validate()).
  explicit Channel(const ChannelSettings& settings);

  // Appends to `output` the channel's samples for `input`.
  void process(std::span<const std::complex<double>> input,
               std::vector<std::complex<double>>& output);
  // Appends the samples the clock stage still holds; the channel takes no input afterwards.
  void finish(std::vector<std::complex<double>>& output);

  const ChannelSettings& settings() const { return settings_; }

 private:
  // The stages after the clock, on `samples` in place.
  void applyAfterClock(std::span<std::complex<double>> samples);

  ChannelSettings settings_;
  std::optional<Multipath> multipath_;
  std::optional<ClockOffset> clock_;
  std::optional<CarrierOffset> carrier_;
  std::optional<PhaseNoise> phaseNoise_;
  std::optional<IqImbalance> iq_;
  std::optional<AwgnChannel> noise_;
  std::vector<std::complex<double>> scratch_;
  bool finished_ = false;
};

}  // namespace qfchannel
