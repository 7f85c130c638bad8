// The transmit chain of packets (sync/packet_format.h): each payload's bits are mapped to
// symbols by the block, running the user's model at one sample a symbol, framed with the
// preamble, header and pilots at the payload's power, and shaped by the pulse at N samples a
// symbol from rest, the whole convolution, so that every packet is the same whatever came
// before it. A caller puts gaps between the packets.
//
//   PacketTransmitter transmitter(std::move(model), shaping, format);
//   std::vector<std::complex<double>> samples = transmitter.packet(payload, sequence);
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "chain/transmitter.h"
#include "engine/model.h"
#include "shaping/shaped_model.h"
#include "shaping/shaping_sink.h"
#include "sync/constellation.h"
#include "sync/framer.h"
#include "sync/packet_format.h"

namespace qfchain {

// What a synchronising chain needs of the model and its pulse, one sentence, or nothing: a
// shaped pulse at 2 or more samples a symbol, its parts sent together (the receivers find
// packets and symbols only in such samples).
std::optional<std::string> packetShapingProblem(const std::optional<qfshaping::Shaping>& shaping);

class PacketTransmitter {
 public:
  // From the block's model, compiled and not started, at one sample a symbol as
  // qfshaping::shapeModel leaves it, with its pulse stage. Throws std::invalid_argument with
  // packetShapingProblem's sentence, formatProblem's, or Constellation::ofModel's (a
  // differential or offset scheme, integer input), and BlockError when the model does not
  // start.
  PacketTransmitter(std::unique_ptr<qfengine::Model> model,
                    const std::optional<qfshaping::Shaping>& shaping,
                    const qfsync::PacketFormat& format);

  const qfengine::Model& model() const { return transmitter_.model(); }
  const qfsync::Constellation& constellation() const { return constellation_; }
  const qfsync::Framer& framer() const { return framer_; }
  const qfshaping::Shaping& shaping() const { return shaping_; }
  int samplesPerSymbol() const { return shaping_.samplesPerSymbol; }

  // The samples of one packet: a payload of up to MAX_PAYLOAD_BYTES bytes, its sequence
  // number. Throws std::invalid_argument for a longer payload, BlockError as the block
  // refuses its bits.
  std::vector<std::complex<double>> packet(std::span<const uint8_t> payload, uint16_t sequence);
  // The samples a packet of `payloadBytes` bytes spans.
  uint64_t packetSamples(size_t payloadBytes) const;

 private:
  // The block's symbols for the payload's bits.
  std::vector<std::complex<double>> map(std::span<const uint8_t> bits);

  qfshaping::Shaping shaping_;
  Transmitter transmitter_;  // the block alone, streamed at one sample a symbol
  qfsync::Constellation constellation_;
  qfsync::Framer framer_;
  qfshaping::PulseShaper shaper_;
  std::vector<double> input_;
  std::vector<double> block_;
};

}  // namespace qfchain
