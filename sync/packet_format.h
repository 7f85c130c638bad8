// The packet's frame, in symbols at the payload's symbol rate and pulse:
//
//   preamble   L known QPSK symbols (knownSymbols(L)), L from 64
//   header     96 BPSK symbols: the payload's length in bytes and a sequence number, 16 bits
//              each, with their CRC-16, as four extended Golay words (packet_header.h)
//   payload    the payload bytes and their CRC-32 (four bytes, most significant first), bits
//              most significant first, k to a symbol of the payload's alphabet, the last
//              symbol filled with zero bits; with pilots, one known symbol after every P of
//              these and after the last (pilot j is knownSymbols' symbol j mod L)
//
// Every symbol of the frame has the payload alphabet's mean power: the known and header
// symbols are scaled to it. docs/packets.md describes the frame for users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qfsync {

struct PacketFormat {
  size_t preambleSymbols = 128;  // 64 to MAX_KNOWN_SYMBOLS
  size_t pilotSpacing = 0;       // payload symbols between pilots; 0 for no pilots
};

inline constexpr size_t MIN_PREAMBLE_SYMBOLS = 64;
inline constexpr size_t HEADER_SYMBOLS = 96;
inline constexpr size_t CRC_BYTES = 4;
inline constexpr size_t MAX_PAYLOAD_BYTES = 65535;

// What is wrong with the format, one sentence naming the field, or nothing.
std::optional<std::string> formatProblem(const PacketFormat& format);

// Where each part of one packet's frame lies, in symbols from the preamble's first.
struct FrameLayout {
  size_t preamble = 0;
  size_t header = HEADER_SYMBOLS;
  size_t payloadBits = 0;  // the payload's and its CRC's, before the filling
  size_t dataSymbols = 0;  // the payload's symbols, pilots left out
  size_t pilots = 0;
  size_t pilotSpacing = 0;  // as in the format

  size_t payloadStart() const { return preamble + header; }
  // The payload's symbols with their pilots.
  size_t payloadSymbols() const { return dataSymbols + pilots; }
  size_t total() const { return payloadStart() + payloadSymbols(); }
  // Whether symbol `index` of the payload part (from 0, pilots counted) is a pilot, and
  // which pilot it is.
  bool isPilot(size_t index) const {
    return pilotSpacing > 0 &&
           (index % (pilotSpacing + 1) == pilotSpacing || index + 1 == payloadSymbols());
  }
  size_t pilotNumber(size_t index) const {
    return pilotSpacing > 0 ? index / (pilotSpacing + 1) : 0;
  }
};

// Throws std::invalid_argument with formatProblem's sentence, or for a payload longer than
// MAX_PAYLOAD_BYTES or bits a symbol below 1.
FrameLayout frameLayout(const PacketFormat& format, size_t payloadBytes, int bitsPerSymbol);

}  // namespace qfsync
