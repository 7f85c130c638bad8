// The checks a packet carries: CRC-32 over the payload (the polynomial of Ethernet and zlib,
// reflected, 0xffffffff in and out) and CRC-16/CCITT-FALSE over the header's fields, both
// from Boost.CRC.
#pragma once

#include <cstdint>
#include <span>

namespace qfsync {

uint32_t crc32(std::span<const uint8_t> bytes);
uint16_t crc16(std::span<const uint8_t> bytes);

}  // namespace qfsync
