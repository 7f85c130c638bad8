// Receives a stream of symbols with no preamble, as a receiver joining a broadcast does:
//
//   gain        the samples held near unit power (rescaled only when their power moves by
//               more than 12 dB), then the symbols' running mean power brought to the
//               alphabet's, then a slow correction from the decisions
//   timing      the first instant from the line at the symbol rate of the matched filter's
//               squared envelope over the first 128 symbols; then the Gardner detector on
//               the filter's output taken where the loop wants it, blind until the phase is
//               held, then with the decisions
//   carrier     the spectral line of the symbols' power of the alphabet's symmetry (the
//               fourth for square QAM and QPSK, which takes the modulation off) over a
//               block of 96 symbols, longer while no line stands out; its frequency is taken
//               off the samples before the matched filter. Then a decision-directed
//               phase-locked loop
//
// The stages: searching for the line; pulling in, with the phase loop wide and of the first
// order (the line's frequency is better than a wide loop would learn); settling, with the
// decisions leading both loops, until the carrier's leftover frequency is known from the
// slope of its phase (least squares, to within what the alphabet bears); locked, with the
// narrow loops of the second order, started from that frequency and from the timing
// loop's mean rate. The lock flag means the last stage. Held means the symbols' power of
// the symmetry, turned to the alphabet's own angle, stands near the signal's own power to
// that order, measured apart from the noise (from the second and fourth moments): a phase
// that turns or shakes averages it away, whatever the Es/N0. A phase let go (the measure
// low) goes back to pulling in, and a pull-in that never holds back to searching; a phase
// held still off the alphabet's angle (16-QAM's false locks) is turned back by the
// moment's angle. The phase detector and the frequency's fit weigh each symbol by its
// decision's power, as the angle of a larger point is the less noisy.
//
// What it cannot know is the alphabet's rotation: its decisions may be the sent ones turned
// by a multiple of ambiguity() (a quarter turn for square QAM), the same multiple throughout
// a lock. A caller resolves it with known data or with a differential code.
//
// An alphabet that turns by a step each symbol (differential phase with an offset added to
// every step) is met in its own frame: each symbol is turned back by the steps so far before
// the loops see it, as the carrier's phase is, and given with them put back on.
//
// Streaming: receive() takes any number of samples a call and gives the symbols whose
// instants they complete (the matched filter's reach later; the first ones once the first
// 128 symbols' samples are in); however a stream is cut into calls, the same symbols come
// out. A sample that is not a finite number is taken as 0.
#pragma once

#include <algorithm>
#include <cmath>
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
#include "sync/weighted_line.h"

namespace qfsync {

struct ContinuousReceiverSettings {
  qfshaping::Pulse pulse;  // rrc by default (see the constructor)
  int samplesPerSymbol = 4;
  double timingBandwidth = 0.005;            // B_L T of the timing loop, tracking
  double carrierBandwidth = 0.006;           // of the phase loop, tracking
  double acquisitionTimingBandwidth = 0.02;  // of the loops while they pull in
  double acquisitionCarrierBandwidth = 0.024;
  double searchTimingBandwidth = 0.01;  // of the timing loop, blind, while the carrier is unknown
  double damping = 1.0;
  double decisionGainStep = 0.002;  // the decisions' gain correction a symbol, tracking
  ContinuousReceiverSettings();
};

class ContinuousReceiver {
 public:
  // Throws std::invalid_argument for a pulse, rate or loop setting refused.
  ContinuousReceiver(const ContinuousReceiverSettings& settings, Constellation constellation);

  // Appends each recovered symbol (at the alphabet's scale, gain and carrier taken off: a
  // block sample at one sample a symbol, for a demodulator's soft bits or differential
  // decisions) to `symbols` and its decided point's index, in the alphabet's frame of that
  // symbol, to `decisions`.
  void receive(std::span<const std::complex<double>> samples,
               std::vector<std::complex<double>>& symbols, std::vector<uint32_t>& decisions);

  // The same for interleaved re, im pairs (an odd count throws std::invalid_argument).
  void receive(std::span<const double> interleaved, std::vector<std::complex<double>>& symbols,
               std::vector<uint32_t>& decisions);

  const Constellation& constellation() const { return constellation_; }
  // The turn the decisions may be off by.
  double ambiguity() const { return constellation_.ambiguity(); }
  // Whether the loops have settled on the stream: the phase held through the pull-in and
  // through the settling, the carrier's frequency known, and the phase held since.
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
  void endBlock();
  void setFrequency(double frequency);  // radians a sample, from the next sample on
  void symbolAt(std::vector<std::complex<double>>& symbols, std::vector<uint32_t>& decisions);
  void estimateTiming();
  void searchLine(std::complex<double> raw, double period);
  // `z` is the symbol at the alphabet's unit scale, `moment` z to the power of the symmetry.
  double heldPhase(std::complex<double> z, std::complex<double> moment);
  void moveTo(Stage stage);

  ContinuousReceiverSettings settings_;
  Constellation constellation_;
  FractionalMatchedFilter exact_;
  PolyphaseMatchedFilter filter_;
  LoopGains timingTracking_;
  LoopGains carrierTracking_;
  LoopGains timingAcquisition_;
  LoopGains carrierAcquisition_;
  LoopGains timingSearch_;
  LoopFilter timing_;
  LoopFilter carrier_;
  double detectorSlope_;               // 2 g'(1/2): the timing detector's slope per unit power
  double decidedTimingScale_ = 1.0;    // 1 / the slope at the alphabet's power
  std::vector<double> inversePowers_;  // 1 / each point's power
  double heldScale_ = 0.0;             // 1 / the signal's power to half the order, of the moments

  // Samples after the input's scale and the oscillator's turn; work_[0] is sample base_
  // (negative at first: zeros before the stream, for the first symbols' reach back).
  std::vector<std::complex<float>> work_;
  int64_t base_ = 0;
  uint64_t taken_ = 0;
  double inputScale_ = 1.0;  // the samples' scale before the filter
  double blockPower_ = 0.0;  // the sum of this block's samples' powers
  double frequency_ = 0.0;   // radians a sample the oscillator turns back
  // The oscillator's turn back of the first sample of this block of the input's power, and
  // e^{-i frequency_ j} for j = 0 to the block's length.
  std::complex<double> blockTurn_{1.0, 0.0};
  std::vector<std::complex<double>> turns_;

  double time_ = 0.0;   // the next symbol's instant, in samples from the first
  bool timed_ = false;  // whether the first instant has been estimated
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
  double unitScale_ = 1.0;  // 1 / the alphabet's rms size
  double inverseMeanPower_ = 1.0;
  double margin_ = 1.0;     // half the nearest points' distance over the largest point's size
  uint64_t heldCount_ = 0;  // symbols in the moment since the pull-in
  std::complex<double> heldMoment_{0.0, 0.0};  // running means of the symbols to the order,
  double secondMoment_ = 0.0;                  // of their power,
  double fourthMoment_ = 0.0;                  // and of its square
  Stage stage_ = Stage::searching;
  uint64_t stageSymbols_ = 0;    // symbols since the stage began
  uint64_t heldSymbols_ = 0;     // symbols in a row that the phase has been held
  uint64_t wrongSymbols_ = 0;    // and held still off the alphabet's angle
  double timingRates_ = 0.0;     // the sums of the timing loop's rates since the stage began
  WeightedLine phaseTrend_;      // the carrier's phase since the stage began
  double unwrappedPhase_ = 0.0;  // the loop's phase since the stage began, unwrapped
  // e^{-i turn} of the alphabet's turn a symbol, and e^{-i n turn} for the next symbol n.
  std::complex<double> turnStep_;
  std::complex<double> ownTurn_{1.0, 0.0};
  uint64_t given_ = 0;
  uint64_t averaged_ = 0;  // symbols in the running means since they (re)started
};

}  // namespace qfsync
