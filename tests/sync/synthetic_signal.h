// Received samples made the way a channel would, not through the receiver's own filters:
// the continuous root-raised-cosine waveform of the symbols evaluated at the
// receiver's sample instants (so that a clock ratio and a fractional delay are exact), then
// turned by a carrier offset and phase, scaled by a gain and given white Gaussian noise.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "shaping/pulse_taps.h"

namespace qftest {

struct Impairments {
  int samplesPerSymbol = 4;
  double rolloff = 0.35;
  int span = 10;            // the pulse's symbols
  double delay = 0.0;       // samples before the first symbol's instant
  double clockRatio = 1.0;  // received samples a sent one: the symbol period is N * ratio
  double carrier = 0.0;     // cycles a sample
  double phase = 0.0;       // radians at sample 0
  double gain = 1.0;
  double esn0Db = 100.0;     // symbol energy over N0, at the sent scale
  double symbolPower = 1.0;  // the symbols' mean power
  uint64_t seed = 1;
};

// `count` received samples of `symbols` under the impairments.
inline std::vector<std::complex<double>> received(std::span<const std::complex<double>> symbols,
                                                  const Impairments& channel, size_t count) {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::rrc;
  pulse.rolloff = channel.rolloff;
  const double period = channel.samplesPerSymbol * channel.clockRatio;
  const double half = channel.span / 2.0;
  std::vector<std::complex<double>> out(count);
  for (size_t m = 0; m < count; ++m) {
    // In symbols from the first symbol's instant.
    const double t = (static_cast<double>(m) - channel.delay) / period;
    const long first = std::max(0L, static_cast<long>(std::ceil(t - half)));
    const long last =
        std::min(static_cast<long>(symbols.size()) - 1, static_cast<long>(std::floor(t + half)));
    std::complex<double> sum{0.0, 0.0};
    for (long k = first; k <= last; ++k) {
      sum +=
          symbols[static_cast<size_t>(k)] * qfshaping::pulseAt(pulse, t - static_cast<double>(k));
    }
    const double angle =
        2.0 * std::numbers::pi * channel.carrier * static_cast<double>(m) + channel.phase;
    out[m] = channel.gain * sum * std::polar(1.0, angle);
  }
  // Es / N0 at the sent scale: Es = P N samples of unit time, N0 the variance a sample.
  const double variance = channel.gain * channel.gain * channel.symbolPower *
                          channel.samplesPerSymbol * std::pow(10.0, -channel.esn0Db / 10.0);
  std::mt19937_64 generator(channel.seed);
  std::normal_distribution<double> normal(0.0, std::sqrt(variance / 2.0));
  for (std::complex<double>& sample : out) {
    const double re = normal(generator);
    sample += std::complex<double>(re, normal(generator));
  }
  return out;
}

// The channel of a grid's cell: its rate, carrier, clock and Es/N0, with a random delay (up
// to `longestDelay` samples), phase and gain (+-10 dB) and noise seed.
inline Impairments randomImpairments(std::mt19937_64& generator, int samplesPerSymbol,
                                     double carrier, double clockRatio, double esn0Db,
                                     double longestDelay) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Impairments channel;
  channel.samplesPerSymbol = samplesPerSymbol;
  channel.delay = longestDelay * unit(generator);
  channel.clockRatio = clockRatio;
  channel.carrier = carrier;
  channel.phase = 2.0 * std::numbers::pi * unit(generator);
  channel.gain = std::pow(10.0, (20.0 * unit(generator) - 10.0) / 20.0);
  channel.esn0Db = esn0Db;
  channel.seed = generator();
  return channel;
}

// The samples a frame of `symbols` spans at the channel's clock, with its pulse's tails.
inline size_t samplesFor(size_t symbols, const Impairments& channel) {
  return static_cast<size_t>(
      std::ceil(channel.delay + (static_cast<double>(symbols) + channel.span) *
                                    channel.samplesPerSymbol * channel.clockRatio));
}

}  // namespace qftest
