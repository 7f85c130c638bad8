// Receives a stream of symbols with no preamble, as a receiver joining a broadcast does:
//
//   gain        blind: the samples' running mean power brought to 1 (an automatic gain
//               control), then a slow correction from the decisions
//   carrier     until locked, the spectral line of the symbols' fourth power (which takes the
//               modulation off square QAM and QPSK; the power of the alphabet's symmetry in
//               general) over blocks of 128 symbols, then twice as many each time up to 1024,
//               taken off the samples before the matched
//               filter; then a decision-directed phase-locked loop of the second order
//   timing      the Gardner detector on the matched filter's output taken where the loop
//               wants it, blind until the carrier is locked, then with the decisions
//
// What it cannot know is the alphabet's rotation: its decisions may be the sent ones turned
// by a multiple of ambiguity() (a quarter turn for square QAM), the same multiple throughout
// a lock. A caller resolves it with known data or with a differential code.
//
// Streaming: receive() takes any number of samples a call and gives the symbols whose
// instants they complete (the matched filter's reach later). A sample that is not a finite
// number is taken as 0.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "shaping/pulse.h"
#include "sync/constellation.h"
#include "sync/fractional_matched_filter.h"
#include "sync/loop_filter.h"
#include "sync/strongest_line.h"

namespace qfsync {

struct ContinuousReceiverSettings {
  qfshaping::Pulse pulse;  // rrc by default (see the constructor)
  int samplesPerSymbol = 4;
  double gainBandwidth = 1e-3;      // the gain control's step a sample, of its error
  double timingBandwidth = 0.005;   // B_L T of the timing loop
  double carrierBandwidth = 0.006;  // of the phase loop
  double damping = 1.0;
  double decisionGainStep = 0.002;  // the decisions' gain correction a symbol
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
  // Whether the phase loop holds the alphabet still: over the last few hundred symbols,
  // their power of the alphabet's symmetry has stood at the alphabet's own angle.
  bool locked() const { return locked_; }
  // The estimates as they stand.
  double carrierOffset() const;  // cycles a sample
  double symbolPeriod() const;   // samples a symbol
  double phase() const { return phase_; }
  double gain() const;  // received over sent amplitude
  uint64_t symbolsGiven() const { return given_; }

 private:
  void take(std::complex<double> sample);
  void symbolAt(std::vector<std::complex<double>>& symbols, std::vector<uint32_t>& decisions);

  ContinuousReceiverSettings settings_;
  Constellation constellation_;
  FractionalMatchedFilter filter_;
  LoopFilter timing_;
  LoopFilter carrier_;
  double detectorSlope_;  // 2 g'(1/2): the timing detector's slope per unit power

  // Samples after the gain control and the frequency loop's turn, from base_ on.
  std::vector<std::complex<double>> work_;
  uint64_t base_ = 0;
  uint64_t taken_ = 0;
  double power_ = 0.0;                       // the running mean power
  double frequency_ = 0.0;                   // radians a sample the oscillator turns back
  std::complex<double> turn_{1.0, 0.0};      // the oscillator's turn back of this sample
  std::complex<double> turnStep_{1.0, 0.0};  // e^{-i frequency_}

  double time_ = 0.0;  // the next symbol's instant, in samples from the first
  double phase_ = 0.0;
  double decisionGain_ = 1.0;                   // sent over received, after the gain control
  std::complex<double> previousRaw_{0.0, 0.0};  // the last symbol before the phase loop
  SpectralLine line_;
  std::vector<std::complex<double>> powers_;  // acquiring: this block's symbols to the order
  size_t block_ = 128;                        // the symbols this block takes
  std::complex<double> previousDecision_{0.0, 0.0};
  double symbolPower_ = 1.0;  // of the filter's output at the instants, running mean
  int order_ = 4;             // the alphabet's symmetry: 2 pi / ambiguity
  std::complex<double> reference_{0.0, 0.0};   // sum of the points to that power
  double lockScale_ = 1.0;                     // |reference_| over the sum of its sizes
  std::complex<double> lockMoment_{0.0, 0.0};  // running mean of the symbols to that power
  double lockSize_ = 0.0;                      // and of its size
  bool locked_ = false;
  uint64_t given_ = 0;
};

}  // namespace qfsync
