#include "chain/receiver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/sent_points.h"

namespace qfchain {
namespace {

// Lets `decideInto` write the symbols of a block after the `filled` values of `out`, and
// keeps the first `emit` of them. `out` only grows: the values past `filled` are scratch,
// so a stream of calls of one size fills no memory twice.
template <class T, class DecideInto>
void appendFirst(std::vector<T>& out, size_t& filled, size_t symbols, size_t perSymbol, size_t emit,
                 DecideInto decideInto) {
  out.resize(std::max(out.size(), filled + symbols * perSymbol));
  decideInto(std::span<T>(out).subspan(filled, symbols * perSymbol));
  filled += emit * perSymbol;
}

}  // namespace

Receiver::Receiver(const qfengine::Model& model, std::optional<qfshaping::Shaping> shaping)
    : demodulator_(model),
      shaping_(shaping),
      points_(qfengine::sentPoints(model)),
      signalPower_(qfengine::meanPointPower(points_)),
      symbolDoubles_(2 * demodulator_.samplesPerSymbol()),
      carry_(demodulator_.quadratureReachesNextPeriod()) {
  if (shaping_) matched_.emplace(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches);
}

Receiver Receiver::open(std::shared_ptr<const qfengine::Module> module,
                        qfengine::DialogParams params, const qfengine::SignalOptions& signal,
                        const qfshaping::Pulse& pulse) {
  std::optional<qfshaping::Shaping> shaping = qfshaping::shapeModel(pulse, params);
  std::unique_ptr<qfengine::Model> model =
      qfengine::Model::compile(std::move(module), std::move(params), signal);
  model->start();
  Receiver receiver(*model, shaping);
  model->finish();
  return receiver;
}

size_t Receiver::samplesPerSymbol() const {
  return shaping_ ? static_cast<size_t>(shaping_->outputSamplesPerSymbol())
                  : demodulator_.samplesPerSymbol();
}

std::vector<double> Receiver::filterEverySample(std::span<const double> samples) const {
  if (matched_) return matched_->filterEverySample(samples);
  std::vector<double> filtered(samples.size() / 2 * 2);
  demodulator_.filterEverySample(samples, filtered);
  return filtered;
}

size_t Receiver::firstInstant() const {
  return matched_ ? static_cast<size_t>(matched_->instantOf(0)) : demodulator_.instantOf(0);
}

void Receiver::reset() {
  demodulator_.reset();
  if (shaping_) matched_.emplace(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches);
  shapedTaken_ = 0;
  streamDecided_ = 0;
  filtered_.clear();
  held_.clear();
}

namespace {

// The samples of the interleaved pairs with a part that is NaN or infinite.
uint64_t nonFiniteIn(std::span<const double> interleaved) {
  uint64_t count = 0;
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    if (!std::isfinite(interleaved[i]) || !std::isfinite(interleaved[i + 1])) ++count;
  }
  return count;
}

}  // namespace

std::string nonFiniteNote(uint64_t nonFinite, uint64_t samples) {
  return std::to_string(nonFinite) + " of " + std::to_string(samples) +
         " samples held a NaN or an infinity: the symbols they fall in are decided on no signal";
}

template <class Run>
void Receiver::take(std::span<const double> samples, StreamEnd end, Run run) {
  const bool ended = end != StreamEnd::open;
  if (shapedTaken_ == 0 && streamDecided_ == 0 && held_.empty()) undecided_ = 0;
  if (!matched_) {
    const size_t part = (held_.size() + samples.size()) % symbolDoubles_;
    if (ended && part != 0) {
      reset();
      throw std::invalid_argument("the samples end " + std::to_string(part / 2) +
                                  " samples into a symbol of " +
                                  std::to_string(symbolDoubles_ / 2));
    }
    nonFinite_ += nonFiniteIn(samples);
    decideBlock(samples, ended, run);
  } else {
    nonFinite_ += nonFiniteIn(samples);
    // Shaped samples in, the block's samples out, as many as their instants allow.
    filtered_.clear();
    matched_->filter(samples, filtered_);
    shapedTaken_ += samples.size() / 2;
    uint64_t held = 0;  // the block samples the stream's own samples hold
    if (ended) {
      const uint64_t tail = end == StreamEnd::afterTail ? matched_->tailSamples() : 0;
      const uint64_t own = shapedTaken_ - std::min(shapedTaken_, tail);
      const auto factor = static_cast<uint64_t>(shaping_->samplesPerSymbol);
      held = (own + factor - 1) / factor;
      // With the tail every instant of the stream's symbols is there but for zeros the
      // filter reaches past the end; without it the last symbols' instants are not, and
      // they stay undecided rather than be taken from part of their energy.
      if (end == StreamEnd::afterTail) matched_->finish(held, filtered_);
    }
    decideBlock(filtered_, ended, run);
    if (ended) {
      const uint64_t blockSymbol = symbolDoubles_ / 2;
      const uint64_t symbolsHeld = (held + blockSymbol - 1) / blockSymbol;
      undecided_ = symbolsHeld - std::min(symbolsHeld, streamDecided_);
    }
  }
  if (ended) reset();
}

template <class Run>
void Receiver::decideBlock(std::span<const double> block, bool ended, Run& decideSymbols) {
  const auto run = [&](std::span<const double> symbols, size_t emit) {
    decideSymbols(symbols, emit);
    streamDecided_ += emit;
  };
  const size_t one = symbolDoubles_;
  // With the carry a held symbol is decided with the period after it, and only then given.
  const size_t wanted = carry_ ? 2 * one : one;
  size_t at = 0;
  while (!held_.empty()) {
    const size_t taken = std::min(wanted - held_.size(), block.size() - at);
    held_.insert(held_.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                 block.begin() + static_cast<std::ptrdiff_t>(at + taken));
    at += taken;
    if (held_.size() < wanted) break;
    run(std::span<const double>(held_), 1);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(one));
    // The symbol that now waits came whole from this call's samples: decide it from there.
    if (!held_.empty() && taken >= one) {
      held_.clear();
      at -= one;
    }
  }
  if (held_.empty()) {
    const std::span<const double> rest = block.subspan(at);
    const size_t symbols = rest.size() / one;
    const size_t emit = carry_ && !ended && symbols > 0 ? symbols - 1 : symbols;
    if (symbols > 0) run(rest.first(symbols * one), emit);
    held_.assign(rest.begin() + static_cast<std::ptrdiff_t>(emit * one), rest.end());
  }
  if (ended) {
    // The carried symbol on the quadrature it holds; a part of a symbol is dropped.
    const size_t symbols = held_.size() / one;
    if (symbols > 0) run(std::span<const double>(held_).first(symbols * one), symbols);
    held_.clear();
  }
}

std::span<const uint32_t> Receiver::decide(std::span<const double> samples, StreamEnd end) {
  size_t filled = 0;
  take(samples, end, [&](std::span<const double> block, size_t emit) {
    appendFirst(indices_, filled, demodulator_.symbolsIn(block.size()), 1, emit,
                [&](std::span<uint32_t> out) { demodulator_.decide(block, out); });
  });
  return std::span<const uint32_t>(indices_).first(filled);
}

std::span<const double> Receiver::demodulate(std::span<const double> samples, StreamEnd end) {
  size_t filled = 0;
  take(samples, end, [&](std::span<const double> block, size_t emit) {
    appendFirst(values_, filled, demodulator_.symbolsIn(block.size()),
                demodulator_.valuesPerSymbol(), emit,
                [&](std::span<double> out) { demodulator_.demodulate(block, out); });
  });
  return std::span<const double>(values_).first(filled);
}

std::span<const float> Receiver::llr(std::span<const double> samples, double noiseVariance,
                                     StreamEnd end) {
  // The filter scales the noise's variance by its gain; the soft bits are scaled by that.
  const double variance = noiseVariance * noiseGain();
  size_t filled = 0;
  take(samples, end, [&](std::span<const double> block, size_t emit) {
    appendFirst(llrs_, filled, demodulator_.symbolsIn(block.size()),
                static_cast<size_t>(demodulator_.bitsPerSymbol()), emit,
                [&](std::span<float> out) { demodulator_.llr(block, variance, out); });
  });
  return std::span<const float>(llrs_).first(filled);
}

std::span<const std::complex<double>> Receiver::symbols(std::span<const double> samples,
                                                        StreamEnd end) {
  size_t filled = 0;
  take(samples, end, [&](std::span<const double> block, size_t emit) {
    appendFirst(
        symbols_, filled, demodulator_.symbolsIn(block.size()), 1, emit,
        [&](std::span<std::complex<double>> out) { demodulator_.symbolValues(block, out); });
  });
  return std::span<const std::complex<double>>(symbols_).first(filled);
}

}  // namespace qfchain
