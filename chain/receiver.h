// The receive chain of one model: the matched filter of a shaped pulse (its symbol instants
// taken back to the block's samples), the demodulator, and the wait of a symbol whose
// quadrature reaches into the next period (OQPSK). It takes a stream cut anywhere: each call
// takes any number of interleaved samples and appends what the symbols they complete decide;
// what does not yet make a symbol waits for the next call. A call that ends the stream
// decides what is left, so that a stream cut into calls decides exactly as one call.
//
// At the end of a stream OQPSK's last symbol is decided on the half period of quadrature it
// holds. A symbol is never decided from part of its samples: a shaped stream that ends with
// the filter's tail has its last instants taken with zeros past the end (what the filter
// reaches beyond the tail), up to the symbols the samples hold; one that ends without it
// stops before the last symbols, whose instants lie past the end, and undecided() says how
// many. A part of a block symbol left after the last instant is dropped. Without a pulse
// the stream must end on a whole symbol. A stream that never ends (a flowgraph's) decides
// each symbol as its instants come.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "engine/signal_options.h"
#include "receiver/demodulator.h"
#include "shaping/matched_filter.h"
#include "shaping/pulse.h"
#include "shaping/shaped_model.h"

namespace qfchain {

// How a call stands to the end of the stream.
enum class StreamEnd : uint8_t {
  open,       // more samples follow
  here,       // the stream ends with these samples
  afterTail,  // it ends with these, the last of which are the pulse filter's tail
};

// "3 of 1000 samples held a NaN or an infinity: the symbols they fall in are decided on no
// signal": what a front end reports of the samples nonFiniteSamples() counts.
std::string nonFiniteNote(uint64_t nonFinite, uint64_t samples);

class Receiver {
 public:
  // From the block's model (compiled and started; at one sample a symbol when `shaping` is
  // given, as qfshaping::shapeModel leaves it). The model may go afterwards.
  explicit Receiver(const qfengine::Model& model,
                    std::optional<qfshaping::Shaping> shaping = std::nullopt);
  // Shapes the parameters for the pulse and compiles the block's model for the receiver.
  // Throws as Model::compile does, and std::invalid_argument as shapeModel does.
  static Receiver open(std::shared_ptr<const qfengine::Module> module,
                       qfengine::DialogParams params, const qfengine::SignalOptions& signal,
                       const qfshaping::Pulse& pulse);

  const qfreceiver::Demodulator& demodulator() const { return demodulator_; }
  const std::optional<qfshaping::Shaping>& shaping() const { return shaping_; }
  // The points the model sends (those its symbols' values are measured against), and their
  // mean power, symbols equally likely.
  const std::vector<std::complex<double>>& points() const { return points_; }
  double signalPower() const { return signalPower_; }
  // Samples a symbol of the samples taken: the shaped output's with a pulse.
  size_t samplesPerSymbol() const;
  // What the chain multiplies the variance of white noise on its input by (1 without a
  // pulse): the soft bits are scaled by it.
  double noiseGain() const { return matched_ ? matched_->noiseGain() : 1.0; }
  // Samples that follow the last symbol's own in a stream that ends with the pulse filter's
  // tail (StreamEnd::afterTail); 0 without a pulse.
  size_t tailSamples() const { return matched_ ? matched_->tailSamples() : 0; }

  // Each gives what the symbols the call completes decide: table indices; the model's
  // input values (k bits as 0.0 and 1.0, or the index); k soft bits a symbol, with
  // `noiseVariance` the complex variance of the noise on one input sample. What it gives
  // stays the receiver's, valid until its next call. A call that ends the stream without a
  // pulse throws std::invalid_argument, taking nothing, when the samples end part-way
  // through a symbol; either way the next call begins a new stream.
  std::span<const uint32_t> decide(std::span<const double> samples,
                                   StreamEnd end = StreamEnd::open);
  std::span<const double> demodulate(std::span<const double> samples,
                                     StreamEnd end = StreamEnd::open);
  std::span<const float> llr(std::span<const double> samples, double noiseVariance,
                             StreamEnd end = StreamEnd::open);
  // The symbols' values the decisions are made on: the matched filter's output at each
  // symbol instant, the mean of the symbol's block samples (OQPSK's quadrature part over its
  // delayed half periods), before DPSK's differential step.
  std::span<const std::complex<double>> symbols(std::span<const double> samples,
                                                StreamEnd end = StreamEnd::open);

  // The matched filter's output at every one of a whole stream's samples, one interleaved
  // sample for each (the pulse's receive filter, or without one the mean of a symbol's
  // samples), as an eye diagram after the filter draws it. Symbol j's value as symbols()
  // gives it lies at sample firstInstant() + j x samplesPerSymbol(), OQPSK's quadrature part
  // half a symbol later. Apart from the stream the other calls take: it keeps no state.
  std::vector<double> filterEverySample(std::span<const double> samples) const;
  size_t firstInstant() const;

  // The symbols that the samples of the last stream to end held but that were not decided:
  // a shaped stream ended without the filter's tail leaves its last symbols' instants past
  // its end. 0 until a stream ends, and again once the next one begins.
  uint64_t undecided() const { return undecided_; }

  // The samples taken with a part that is NaN or infinite, over the receiver's life (a reset
  // keeps the count): their symbols are decided on no signal, and a front end says so.
  uint64_t nonFiniteSamples() const { return nonFinite_; }

  // Forgets the stream: what waits, the filter's memory and the DPSK history.
  void reset();

 private:
  // Runs `run(block, emit)` over the block samples the call completes: `run` decides every
  // symbol of `block` and appends the first `emit` of them.
  template <class Run>
  void take(std::span<const double> samples, StreamEnd end, Run run);
  template <class Run>
  void decideBlock(std::span<const double> block, bool ended, Run& decideSymbols);

  qfreceiver::Demodulator demodulator_;
  std::optional<qfshaping::Shaping> shaping_;
  std::optional<qfshaping::MatchedFilter> matched_;
  std::vector<std::complex<double>> points_;
  double signalPower_;
  size_t symbolDoubles_;  // doubles of one block symbol
  bool carry_;            // the last symbol waits for the next period
  uint64_t shapedTaken_ = 0;
  uint64_t streamDecided_ = 0;  // symbols given since the stream began
  uint64_t undecided_ = 0;
  uint64_t nonFinite_ = 0;
  std::vector<double> filtered_;   // the matched filter's block samples of this call
  std::vector<double> held_;       // block samples that wait: a carried symbol, a part of one
  std::vector<uint32_t> indices_;  // what the calls give, and scratch past it
  std::vector<double> values_;
  std::vector<float> llrs_;
  std::vector<std::complex<double>> symbols_;
};

}  // namespace qfchain
