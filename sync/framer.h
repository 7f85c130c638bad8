// Builds packets as symbols at one a symbol period, for a pulse shaper to take: the
// preamble and header it makes itself, the payload's symbols it leaves to whoever maps the
// payload's bits (the block, with the user's model), then it puts the pilots among them.
//
//   Framer framer(format, constellation.bitsPerSymbol(), constellation.meanPower());
//   FramePieces pieces = framer.pieces(payload, sequence);
//   std::vector<std::complex<double>> data = /* pieces.payloadBits through the block */;
//   std::vector<std::complex<double>> frame = framer.assemble(pieces, data);
//
// or, in one call, framer.frame(payload, sequence, mapper) with the block behind `mapper`.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sync/constellation.h"
#include "sync/packet_format.h"

namespace qfsync {

struct FramePieces {
  FrameLayout layout;
  // The preamble's and the header's symbols, at the payload's mean power.
  std::vector<std::complex<double>> head;
  // The payload's and its CRC-32's bits, 0 or 1, the first sent first, filled with zeros to
  // layout.dataSymbols whole symbols: what the payload's symbols are made of.
  std::vector<uint8_t> payloadBits;
};

class Framer {
 public:
  // For a payload alphabet of `bitsPerSymbol` bits a symbol and mean power `symbolPower`.
  // Throws std::invalid_argument with formatProblem's sentence, or for a power that is not
  // positive.
  Framer(const PacketFormat& format, int bitsPerSymbol, double symbolPower);

  const PacketFormat& format() const { return format_; }

  // Throws std::invalid_argument for a payload longer than MAX_PAYLOAD_BYTES.
  FramePieces pieces(std::span<const uint8_t> payload, uint16_t sequence) const;

  // The whole frame: the head, then the payload's symbols (layout.dataSymbols of them) with
  // the pilots among them. Throws std::invalid_argument for a count of payload symbols
  // other than the layout's.
  std::vector<std::complex<double>> assemble(
      const FramePieces& pieces, std::span<const std::complex<double>> payloadSymbols) const;

  // pieces, then assemble with the payload's symbols from `mapper`, which takes
  // FramePieces::payloadBits and gives their layout.dataSymbols symbols (a transmitter runs
  // the bits through its block there).
  using PayloadMapper =
      std::function<std::vector<std::complex<double>>(std::span<const uint8_t> bits)>;
  std::vector<std::complex<double>> frame(std::span<const uint8_t> payload, uint16_t sequence,
                                          const PayloadMapper& mapper) const;
  // The same with the payload's symbols mapped by `constellation`: for a stream made
  // without the block.
  std::vector<std::complex<double>> frame(std::span<const uint8_t> payload, uint16_t sequence,
                                          const Constellation& constellation) const;

  // Pilot j of a frame, at the payload's mean power.
  std::complex<double> pilot(size_t j) const { return known_[j % known_.size()]; }
  // The preamble's symbols, at the payload's mean power.
  std::span<const std::complex<double>> preamble() const { return known_; }

 private:
  PacketFormat format_;
  int bits_;
  double amplitude_;                         // the root of the payload's mean power
  std::vector<std::complex<double>> known_;  // the preamble, scaled
};

}  // namespace qfsync
