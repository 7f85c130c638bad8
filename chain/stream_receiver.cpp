#include "chain/stream_receiver.h"

#include <stdexcept>

#include "chain/packet_transmitter.h"
#include "sync/interleaved_samples.h"

namespace qfchain {
namespace {

qfsync::ContinuousReceiverSettings streamSettings(
    const std::optional<qfshaping::Shaping>& shaping) {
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
    : receiver_(streamSettings(shaping), qfsync::Constellation::ofModel(model)) {}

std::span<const double> StreamReceiver::demodulate(std::span<const double> samples) {
  return demodulate(qfsync::complexSamples(samples));
}

std::span<const double> StreamReceiver::demodulate(std::span<const std::complex<double>> samples) {
  symbols_.clear();
  decisions_.clear();
  receiver_.receive(samples, symbols_, decisions_);
  bits_.clear();
  for (const uint32_t index : decisions_) receiver_.constellation().appendBits(index, bits_);
  values_.assign(bits_.begin(), bits_.end());
  return values_;
}

}  // namespace qfchain
