// What the channel does to a signal: the settings of each of its stages, their check, their
// record as JSON (a recording's metadata states every impairment applied), and the seed each
// stage draws from.
//
// The stages run in this order, the one `Channel` applies:
//   1. multipath   taps (delay, complex gain), each fading (Rayleigh or Rician) or fixed;
//   2. clock       the receiver's sample clock off by some ppm, and a fractional delay;
//   3. carrier     a carrier frequency offset and phase;
//   4. phase noise a Wiener phase given by its 3-dB linewidth;
//   5. IQ          the mixer's gain and phase imbalance, then a DC offset;
//   6. noise       white Gaussian noise, last.
// The propagation comes first, then the receiver's sampling, then its oscillator and mixer
// acting on the samples as taken (so a frequency offset is that frequency at the output
// rate), and the noise last, so that its level is the level asked for at the output.
//
// Every frequency is in cycles a sample (hertz over the sample rate): the front end that knows
// the rate converts. Settings at their defaults leave their stage out.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "channel/awgn.h"

namespace qfchannel {

enum class FadingKind : uint8_t {
  none,      // the taps' gains are fixed
  rayleigh,  // each gain a complex Gaussian process, no line of sight
  rician,    // the first tap's gain has a line of sight of K times the scattered power
};

struct FadingSettings {
  FadingKind kind = FadingKind::none;
  double doppler = 0.0;  // the maximum Doppler frequency fD, cycles a sample, >= 0
  double kFactor = 0.0;  // Rician K: the line of sight's power over the scattered power
};

struct Tap {
  size_t delay = 0;  // samples
  std::complex<double> gain = 1.0;
};

struct MultipathSettings {
  // No taps: no multipath stage, unless fading asks for one (a flat tap of gain 1 at 0).
  std::vector<Tap> taps;
  FadingSettings fading;
  // The taps' gains scaled so that their powers sum to 1: the channel keeps the mean power.
  bool normalise = true;
};

struct ClockSettings {
  double ppm = 0.0;    // the receiver's sample clock fast by this many parts a million
  double delay = 0.0;  // samples, >= 0: y[n] = x(n / (1 + ppm 1e-6) - delay)
};

struct CarrierSettings {
  double frequency = 0.0;  // cycles a sample: y[n] = x[n] e^{i (phase + 2 pi frequency n)}
  double phase = 0.0;      // radians
};

struct PhaseNoiseSettings {
  // The 3-dB (full) linewidth of the oscillator's Lorentzian spectrum, cycles a sample: the
  // phase's variance grows by 2 pi linewidth a sample.
  double linewidth = 0.0;
};

struct IqSettings {
  double gainDb = 0.0;    // the quadrature branch's gain over the in-phase one
  double phaseDeg = 0.0;  // the quadrature branch's phase error
  std::complex<double> dc = 0.0;
};

struct NoiseSettings {
  double variance = 0.0;  // E|w|^2 a sample; 0: no noise
  // The level the variance came from, recorded beside it when the front end gave one.
  std::optional<NoiseLevel> level;
};

struct ChannelSettings {
  MultipathSettings multipath;
  ClockSettings clock;
  CarrierSettings carrier;
  PhaseNoiseSettings phaseNoise;
  IqSettings iq;
  NoiseSettings noise;
  uint64_t seed = 0;  // the noise's seed as the AWGN channel takes it; the other stages' from it
};

// The stages in the order the channel applies them.
enum class Stage : uint8_t { multipath, clock, carrier, phaseNoise, iq, noise };
inline constexpr Stage STAGE_ORDER[] = {Stage::multipath,  Stage::clock, Stage::carrier,
                                        Stage::phaseNoise, Stage::iq,    Stage::noise};
std::string_view stageName(Stage stage);

// Whether the settings ask anything of a stage.
bool applies(const ChannelSettings& settings, Stage stage);

// Throws std::invalid_argument naming the first setting out of its range.
void validate(const ChannelSettings& settings);

// The seed of a stage's random numbers: the channel's own for the noise (the AWGN channel's
// stream, unchanged), a mix of it and the stage for the others, so each draws its own.
uint64_t stageSeed(uint64_t seed, Stage stage);
// The seed of the index-th stream of a stage that draws several (a tap's fading).
uint64_t derivedSeed(uint64_t seed, uint64_t index);

// The 3-dB linewidth of a Wiener phase whose single-sideband phase noise is `dbcPerHz` at
// `offset` from the carrier, far outside the linewidth: L(f) = linewidth / (2 pi f^2). In the
// unit of `offset` (hertz in, hertz out).
double linewidthOfLevel(double dbcPerHz, double offset);

// {"kind": "impaired", "seed": S, "esn0_db": 30, "noise_variance": V, "frequency_unit":
// "cycles per sample", "stages": [{"stage": "multipath", ...}, ...]}: the kind ("awgn" for
// noise alone, "impaired", "none"), the noise last (its level as given and its variance, when
// any), and the impairments applied before it in order, each with its settings (no stages:
// no "frequency_unit" and no "stages"). The reader takes what the
// writer writes and throws std::invalid_argument on anything else (an unknown key or stage,
// a stage out of order, a value out of range).
nlohmann::json channelJson(const ChannelSettings& settings);
ChannelSettings channelSettingsFromJson(const nlohmann::json& record);

}  // namespace qfchannel
