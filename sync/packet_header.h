// The packet's header: the payload's length in bytes and a sequence number, 16 bits each,
// then the CRC-16 of those four bytes (most significant first), 48 bits in four words of
// the extended Golay code, 96 BPSK symbols (+1 for a 0 bit, -1 for a 1, the first bit
// first). Decoded softly, it stays readable where the payload's own symbols would not.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sync/golay_code.h"

namespace qfsync {

struct PacketHeader {
  uint16_t length = 0;  // payload bytes, the CRC-32 left out
  uint16_t sequence = 0;
};

// The 96 symbols of the header, +1 or -1 each.
std::vector<double> headerSymbols(const PacketHeader& header);

class HeaderDecoder {
 public:
  // The header of 96 soft values (the received BPSK symbols' real parts, any positive
  // scale), or nothing when its CRC-16 fails.
  std::optional<PacketHeader> decode(std::span<const double> soft) const;

 private:
  GolayDecoder golay_;
};

}  // namespace qfsync
