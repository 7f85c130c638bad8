// Receives a stream of symbols with no preamble, as a receiver joining a broadcast does:
//
//   gain        the samples held near unit power (rescaled only when their power moves by
//               more than 12 dB), then the symbols' running mean power brought to the
//               alphabet's, then a slow correction from the decisions
//   carrier     first the spectral line of the symbols' power of the alphabet's symmetry
//               (the fourth for square QAM and QPSK, which takes the modulation off) over
//               blocks of 128 symbols, then twice as many each time up to 1024, until a line
//               stands out; its frequency is taken off the samples before the matched
//               filter. Then a decision-directed phase-locked loop of the second order
//   timing      the Gardner detector on the matched filter's output taken where the loop
//               wants it, blind until the phase is held, then with the decisions
//
// The loops acquire wide and track narrow: while pulling in, the phase and timing loops run
// at four times their tracking bandwidths; once the phase has been held for a while they
// narrow, and the lock is declared only after the narrow loops have run long enough to
// settle. Held means the symbols' power of the symmetry, turned to the alphabet's own
// angle, stands near the signal's own power to that order, measured apart from the noise
// (from the second and fourth moments): a phase that turns or shakes averages it away,
// whatever the Es/N0.
//
// What it cannot know is the alphabet's rotation: its decisions may be the sent ones turned
// by a multiple of ambiguity() (a quarter turn for square QAM), the same multiple throughout
// a lock. A caller resolves it with known data or with a differential code.
//
// Streaming: receive() takes any number of samples a call and gives the symbols whose
// instants they complete (the matched filter's reach later); however a stream is cut into
// calls, the same symbols come out. A sample that is not a finite number is taken as 0.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "shaping/pulse.h"
#include "sync/constellation.h"
#include "sync/fractional_matched_filter.h"
#include "sync/loop_filter.h"
#include "sync/polyphase_matched_filter.h"
#include "sync/strongest_line.h"

namespace qfsync {

struct ContinuousReceiverSettings {
  qfshaping::Pulse pulse;  // rrc by default (see the constructor)
  int samplesPerSymbol = 4;
  double timingBandwidth = 0.005;            // B_L T of the timing loop, tracking
  double carrierBandwidth = 0.006;           // of the phase loop, tracking
  double acquisitionTimingBandwidth = 0.02;  // of the loops while they pull in
  double acquisitionCarrierBandwidth = 0.024;
  double damping = 1.0;
  double decisionGainStep = 0.002;  // the decisions' gain correction a symbol, tracking
  ContinuousReceiverSettings();
};

class ContinuousReceiver {
 public:
  // Throws std::invalid_argument for a pulse, rate or loop setting refused.
  ContinuousReceiver(const ContinuousReceiverSettings& settings, Constellation constellation);

  // Appends each recovered symbol (at the alphabet's scale, gain and carrier taken off: a
  // block sample at one sample a symbol, for a demodulator's soft bits) to `symbols` and its
  // decided point's index to `decisions`.
  void receive(std::span<const std::complex<double>> samples,
               std::vector<std::complex<double>>& symbols, std::vector<uint32_t>& decisions);

  // The same for interleaved re, im pairs (an odd count throws std::invalid_argument).
  void receive(std::span<const double> interleaved, std::vector<std::complex<double>>& symbols,
               std::vector<uint32_t>& decisions);

  const Constellation& constellation() const { return constellation_; }
  // The turn the decisions may be off by.
  double ambiguity() const { return constellation_.ambiguity(); }
  // Whether the loops have settled on the stream: the phase has been held through the
  // wide loops' pull-in and then through the narrow loops' settling, and still is.
  bool locked() const { return stage_ == Stage::locked; }
  // The estimates as they stand.
  double carrierOffset() const;  // cycles a sample
  double symbolPeriod() const;   // samples a symbol
  double phase() const { return phase_; }
  double gain() const;  // received over sent amplitude
  uint64_t symbolsGiven() const { return given_; }

 private:
  enum class Stage {
    searching,  // for the carrier's spectral line; the phase loop learns no rate
    pulling,    // the wide loops pulling in from the line's estimate
    settling,   // the narrow loops, the phase held, before the lock is declared
    locked,
  };

  void takeSamples(std::span<const std::complex<double>> samples);
  void symbolAt(std::vector<std::complex<double>>& symbols, std::vector<uint32_t>& decisions);
  void searchLine(std::complex<double> raw, double period);
  double heldPhase(std::complex<double> value);
  void moveTo(Stage stage);

  ContinuousReceiverSettings settings_;
  Constellation constellation_;
  FractionalMatchedFilter exact_;
  PolyphaseMatchedFilter filter_;
  LoopGains timingTracking_;
  LoopGains carrierTracking_;
  LoopGains timingAcquisition_;
  LoopGains carrierAcquisition_;
  LoopFilter timing_;
  LoopFilter carrier_;
  double detectorSlope_;  // 2 g'(1/2): the timing detector's slope per unit power

  // Samples after the input's scale and the oscillator's turn; work_[0] is sample base_
  // (negative at first: zeros before the stream, for the first symbols' reach back).
  std::vector<std::complex<float>> work_;
  int64_t base_ = 0;
  uint64_t taken_ = 0;
  double inputScale_ = 1.0;                  // the samples' scale before the filter
  double blockPower_ = 0.0;                  // the sum of this block's samples' powers
  double frequency_ = 0.0;                   // radians a sample the oscillator turns back
  std::complex<double> turn_{1.0, 0.0};      // the oscillator's turn back of the next sample
  std::complex<double> turnStep_{1.0, 0.0};  // e^{-i frequency_}

  double time_ = 0.0;  // the next symbol's instant, in samples from the first
  double phase_ = 0.0;
  std::complex<double> rotor_{1.0, 0.0};        // e^{-i phase_}
  double decisionGain_ = 1.0;                   // sent over received, after the blind gain
  std::complex<double> previousRaw_{0.0, 0.0};  // the last symbol before the phase loop
  SpectralLine line_;
  std::vector<std::complex<double>> powers_;  // searching: this block's symbols to the order
  size_t block_ = 128;                        // the symbols this block takes
  std::complex<double> previousDecision_{0.0, 0.0};
  double symbolPower_ = 1.0;  // of the filter's output at the instants, running mean
  int order_ = 4;             // the alphabet's symmetry: 2 pi / ambiguity
  // The alphabet's own moment of that order over its mean power to half the order (1 for
  // QPSK, -0.68 for 16-QAM), and its kurtosis: E|a|^4 / (E|a|^2)^2.
  std::complex<double> ownMoment_{1.0, 0.0};
  double kurtosis_ = 1.0;
  double unitScale_ = 1.0;                     // 1 / the alphabet's rms size
  std::complex<double> heldMoment_{0.0, 0.0};  // running means of the symbols to the order,
  double secondMoment_ = 0.0;                  // of their power,
  double fourthMoment_ = 0.0;                  // and of its square
  Stage stage_ = Stage::searching;
  uint64_t stageSymbols_ = 0;  // symbols since the stage began
  uint64_t heldSymbols_ = 0;   // symbols in a row that the phase has been held
  uint64_t given_ = 0;
};

}  // namespace qfsync
