// The receive chain of a stream with no preamble: the continuous receiver
// (sync/continuous_receiver.h) set up for one model and its pulse stage, its symbols' bits
// given as the model's input values, so that a front end can put it before the demodulator's
// output in place of the aligned receiver.
//
// Differential phase is synchronised to the ring its symbols lie on and decided by the
// demodulator's differential step between the synchronised symbols: the turn the loops cannot
// know is common to both symbols of a step and cancels, so that no rotation is left to
// resolve. The first symbol's step is from the phase 0, and a slip of the loops costs the
// one step across it.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/model.h"
#include "receiver/demodulator.h"
#include "shaping/shaped_model.h"
#include "sync/continuous_receiver.h"

namespace qfchain {

class StreamReceiver {
 public:
  // From a model compiled and started at one sample a symbol, as qfshaping::shapeModel
  // leaves it, with its pulse stage; the model may go afterwards. Throws
  // std::invalid_argument with packetShapingProblem's sentence, or Constellation::ofStream's.
  StreamReceiver(const qfengine::Model& model, const std::optional<qfshaping::Shaping>& shaping);

  // The input values (k bits a symbol, 0.0 or 1.0, the first sent first) of the symbols the
  // interleaved samples complete; the receiver's until its next call.
  std::span<const double> demodulate(std::span<const double> samples);
  // The same for complex samples, with no copy of them.
  std::span<const double> demodulate(std::span<const std::complex<double>> samples);

  const qfsync::ContinuousReceiver& receiver() const { return receiver_; }
  int bitsPerSymbol() const { return receiver_.constellation().bitsPerSymbol(); }
  // Whether the bits come from differential decisions, which leave no rotation to resolve.
  bool differential() const { return differential_.has_value(); }
  // The turn the bits' symbols may be off by: the receiver's, or 0 when differential.
  double ambiguity() const { return differential_ ? 0.0 : receiver_.ambiguity(); }

 private:
  qfsync::ContinuousReceiver receiver_;
  std::optional<qfreceiver::Demodulator> differential_;
  std::vector<std::complex<double>> symbols_;
  std::vector<uint32_t> decisions_;
  std::vector<uint8_t> bits_;
  std::vector<double> values_;
};

}  // namespace qfchain
