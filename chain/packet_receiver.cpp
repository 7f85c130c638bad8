/*
 * Builds a synchronising receiver from a model's alphabet and its pulse stage. The settings step
 * refuses an unusable shaping by exception before reading any field of it.
 */
#include "chain/packet_receiver.h"

#include <stdexcept>

#include "chain/packet_transmitter.h"

namespace qfchain {

qfsync::PacketReceiverSettings packetReceiverSettings(
    const std::optional<qfshaping::Shaping>& shaping, const PacketReception& reception) {
  // An empty shaping yields a problem sentence too, so the dereferences below are reached only
  // with a value.
  if (const std::optional<std::string> problem = packetShapingProblem(shaping)) {
    throw std::invalid_argument(*problem);
  }
  qfsync::PacketReceiverSettings settings;
  settings.format = reception.format;
  settings.pulse = shaping->pulse;
  settings.samplesPerSymbol = shaping->samplesPerSymbol;
  settings.threshold = reception.threshold;
  settings.maxPayloadBytes = reception.maxPayloadBytes;
  return settings;
}

qfsync::PacketReceiver packetReceiver(const qfengine::Model& model,
                                      const std::optional<qfshaping::Shaping>& shaping,
                                      const PacketReception& reception) {
  // The two arguments have no fixed order: if both would throw, either exception may reach the
  // caller.
  return qfsync::PacketReceiver(packetReceiverSettings(shaping, reception),
                                qfsync::Constellation::ofModel(model));
}

}  // namespace qfchain
