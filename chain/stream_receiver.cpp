/*
 * Turns a stream's samples into the model's input values in two steps: the continuous receiver
 * yields symbols and decisions, then one of two paths makes bits of them. Where the scheme's
 * symbols are phase turns, the differential demodulator reads the symbols themselves; otherwise
 * the constellation spells out each decision's index. Both paths end in values_, which the next
 * call overwrites.
 */
#include "chain/stream_receiver.h"

#include <stdexcept>

#include "chain/packet_transmitter.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"
#include "sync/interleaved_samples.h"

namespace qfchain {
namespace {

qfsync::ContinuousReceiverSettings streamSettings(
    const std::optional<qfshaping::Shaping>& shaping) {
  // Checked before shaping is dereferenced below. It runs while receiver_, the first member, is
  // being initialised, so a refusal throws before any member exists.
  if (const std::optional<std::string> problem = packetShapingProblem(shaping)) {
    throw std::invalid_argument(*problem);
  }
  qfsync::ContinuousReceiverSettings settings;
  settings.pulse = shaping->pulse;
  settings.samplesPerSymbol = shaping->samplesPerSymbol;
  return settings;
}

}  // namespace

StreamReceiver::StreamReceiver(const qfengine::Model& model,
                               const std::optional<qfshaping::Shaping>& shaping)
    : receiver_(streamSettings(shaping), qfsync::Constellation::ofStream(model)) {
  if (schemeTraits(qfengine::symbolAlphabet(model.params()).scheme).symbol ==
      SchemeSymbol::phaseTurn) {
    differential_.emplace(model);
  }
}

std::span<const double> StreamReceiver::demodulate(std::span<const double> samples) {
  return demodulate(qfsync::complexSamples(samples));
}

std::span<const double> StreamReceiver::demodulate(std::span<const std::complex<double>> samples) {
  symbols_.clear();
  decisions_.clear();
  receiver_.receive(samples, symbols_, decisions_);
  if (differential_) {
    // std::complex<double> is laid out as its re, im pair.
    values_.resize(symbols_.size() * static_cast<size_t>(bitsPerSymbol()));
    differential_->demodulate(
        std::span<const double>(reinterpret_cast<const double*>(symbols_.data()),
                                2 * symbols_.size()),
        values_);
    return values_;
  }
  // appendBits adds to bits_, so the last call's bits must go first.
  bits_.clear();
  for (const uint32_t index : decisions_) receiver_.constellation().appendBits(index, bits_);
  values_.assign(bits_.begin(), bits_.end());
  return values_;
}

}  // namespace qfchain
