// The channel's impairments as qfmod channel takes them: a carrier offset and phase, phase
// noise, a sample-clock offset and delay, taps, fading, IQ imbalance and a DC offset. The
// values in hertz need the samples' rate (a recording's, or the model options' --sample-rate);
// the settings they make hold every frequency in cycles a sample, as the channel library
// takes them.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "channel/channel_settings.h"

namespace qfcli {

struct ChannelOptions {
  std::string freqOffset;
  std::string phase;
  std::string phaseNoise;
  std::string clockPpm;
  std::string delay;
  std::string taps;
  std::string fading;
  std::string doppler;
  std::string kFactor;
  std::string iqImbalance;
  std::string dc;

  // Registers the options in the group "Impairments".
  void addTo(CLI::App& command);
  // Whether any impairment is asked for.
  bool any() const;
};

// The channel settings the options ask for, without noise and with seed 0 (the caller sets
// both). `rate` is the samples' rate in Hz, if known. Throws UsageError naming the option at
// fault.
qfchannel::ChannelSettings impairmentSettings(const ChannelOptions& options,
                                              std::optional<double> rate);

// The channel of a bit-error-rate link: awgn alone, or flat Rayleigh or Rician fading under
// it, the receiver given each symbol's gain.
struct LinkChannelOptions {
  std::string channel = "awgn";
  std::string doppler;
  std::string kFactor;
  std::string symbolRate;

  // Registers --channel, --doppler, --k-factor and --symbol-rate in the group "Channel".
  void addTo(CLI::App& command);
  // The fading, its Doppler in cycles a symbol: --doppler over --symbol-rate when that is
  // given, else --doppler as it is. Throws UsageError naming the option at fault.
  qfchannel::FadingSettings fading() const;
};

// One line naming the impairments applied, for a recording's description: "carrier offset,
// phase noise, ...".
std::string impairmentSummary(const qfchannel::ChannelSettings& settings);

}  // namespace qfcli
