// The receive chain of packets: the synchronising packet receiver (sync/packet_receiver.h)
// set up for one model, its pulse and the samples a symbol its pulse stage sends at, with
// the alphabet read from the started model, so that a front end names the model once for
// both directions.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/model.h"
#include "shaping/shaped_model.h"
#include "sync/packet_format.h"
#include "sync/packet_receiver.h"

namespace qfchain {

struct PacketReception {
  qfsync::PacketFormat format;
  // The longest payload taken (a link of fixed packets says its size).
  size_t maxPayloadBytes = qfsync::MAX_PAYLOAD_BYTES;
  // The detection threshold, 0 to 1 (PacketReceiverSettings).
  double threshold = qfsync::PacketReceiverSettings{}.threshold;
};

// The settings of the packet receiver for the model's pulse stage. Throws
// std::invalid_argument with packetShapingProblem's sentence.
qfsync::PacketReceiverSettings packetReceiverSettings(
    const std::optional<qfshaping::Shaping>& shaping, const PacketReception& reception);

// The packet receiver of a model compiled and started at one sample a symbol, as
// qfshaping::shapeModel leaves it, with its pulse stage. The model may go afterwards. Throws
// std::invalid_argument as packetReceiverSettings, Constellation::ofModel and the receiver
// do.
qfsync::PacketReceiver packetReceiver(const qfengine::Model& model,
                                      const std::optional<qfshaping::Shaping>& shaping,
                                      const PacketReception& reception);

}  // namespace qfchain
