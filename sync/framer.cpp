/*
 * Turns payload bytes into a frame of symbols in two stages, so that the caller can map the
 * payload's bits in between. pieces fixes the layout and makes the scaled head and the padded
 * bits; assemble appends the mapped symbols to that head and weaves in the pilots. Both frame
 * overloads chain the two stages around a mapper. The scaled preamble and amplitude set in the
 * constructor serve all of them.
 */
#include "sync/framer.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "sync/crc.h"
#include "sync/packet_header.h"
#include "sync/preamble.h"

namespace qfsync {

Framer::Framer(const PacketFormat& format, int bitsPerSymbol, double symbolPower)
    : format_(format), bits_(bitsPerSymbol) {
  if (auto problem = formatProblem(format)) throw std::invalid_argument(*problem);
  // Written as a negated comparison so that NaN is refused along with zero and negative powers.
  if (!(symbolPower > 0.0) || !std::isfinite(symbolPower)) {
    throw std::invalid_argument("the payload's symbol power must be positive");
  }
  if (bitsPerSymbol < 1) throw std::invalid_argument("bits a symbol must be at least 1");
  amplitude_ = std::sqrt(symbolPower);
  known_ = knownSymbols(format.preambleSymbols);
  for (std::complex<double>& symbol : known_) symbol *= amplitude_;
}

FramePieces Framer::pieces(std::span<const uint8_t> payload, uint16_t sequence) const {
  FramePieces pieces;
  pieces.layout = frameLayout(format_, payload.size(), bits_);
  pieces.head.assign(known_.begin(), known_.end());
  // The cast loses nothing: frameLayout above has already thrown for a size beyond 16 bits.
  for (double bit : headerSymbols({static_cast<uint16_t>(payload.size()), sequence})) {
    pieces.head.emplace_back(bit * amplitude_, 0.0);
  }
  const uint32_t check = crc32(payload);
  pieces.payloadBits.reserve(pieces.layout.dataSymbols * static_cast<size_t>(bits_));
  const auto appendByte = [&pieces](uint8_t byte) {
    for (int i = 7; i >= 0; --i)
      pieces.payloadBits.push_back(static_cast<uint8_t>((byte >> i) & 1));
  };
  for (uint8_t byte : payload) appendByte(byte);
  for (int shift = 24; shift >= 0; shift -= 8) appendByte(static_cast<uint8_t>(check >> shift));
  // Fills the last symbol with zeros: 2 bytes and the CRC make 48 bits, which at 5 bits a symbol
  // take 10 symbols, so two zeros are added.
  pieces.payloadBits.resize(pieces.layout.dataSymbols * static_cast<size_t>(bits_), 0);
  return pieces;
}

std::vector<std::complex<double>> Framer::assemble(
    const FramePieces& pieces, std::span<const std::complex<double>> payloadSymbols) const {
  const FrameLayout& layout = pieces.layout;
  // The loop below reads payloadSymbols without a bounds check, so the count must match first.
  if (payloadSymbols.size() != layout.dataSymbols) {
    throw std::invalid_argument("the payload takes " + std::to_string(layout.dataSymbols) +
                                " symbols, not " + std::to_string(payloadSymbols.size()));
  }
  std::vector<std::complex<double>> frame(pieces.head);
  frame.reserve(layout.total());
  size_t data = 0;
  for (size_t i = 0; i < layout.payloadSymbols(); ++i) {
    // data advances on data symbols only. With 10 of them and a spacing of 4, pilots fall at 4, 9
    // and 12 of 13.
    frame.push_back(layout.isPilot(i) ? pilot(layout.pilotNumber(i)) : payloadSymbols[data++]);
  }
  return frame;
}

std::vector<std::complex<double>> Framer::frame(std::span<const uint8_t> payload, uint16_t sequence,
                                                const PayloadMapper& mapper) const {
  const FramePieces made = pieces(payload, sequence);
  return assemble(made, mapper(made.payloadBits));
}

std::vector<std::complex<double>> Framer::frame(std::span<const uint8_t> payload, uint16_t sequence,
                                                const Constellation& constellation) const {
  return frame(payload, sequence,
               [&constellation](std::span<const uint8_t> bits) { return constellation.map(bits); });
}

}  // namespace qfsync
