/*
 * Converts a header to BPSK symbols and back. Sending, the fields and their CRC-16 are packed into
 * six bytes, cut into 12-bit groups and Golay-coded; HeaderDecoder reverses each step and hands
 * back the fields only if the CRC agrees. The two directions must keep the same bit and byte
 * order.
 */
#include "sync/packet_header.h"

#include <array>
#include <stdexcept>

#include "sync/crc.h"
#include "sync/packet_format.h"

namespace qfsync {
namespace {

constexpr size_t WORDS = HEADER_SYMBOLS / GOLAY_CODE_BITS;

std::array<uint8_t, 6> headerBytes(const PacketHeader& header) {
  std::array<uint8_t, 6> bytes{static_cast<uint8_t>(header.length >> 8),
                               static_cast<uint8_t>(header.length & 0xFF),
                               static_cast<uint8_t>(header.sequence >> 8),
                               static_cast<uint8_t>(header.sequence & 0xFF),
                               0,
                               0};
  // Covers only the four field bytes; the last two are still zero and receive the result.
  const uint16_t check = crc16(std::span(bytes).first(4));
  bytes[4] = static_cast<uint8_t>(check >> 8);
  bytes[5] = static_cast<uint8_t>(check & 0xFF);
  return bytes;
}

}  // namespace

std::vector<double> headerSymbols(const PacketHeader& header) {
  const std::array<uint8_t, 6> bytes = headerBytes(header);
  std::vector<double> symbols;
  symbols.reserve(HEADER_SYMBOLS);
  for (size_t w = 0; w < WORDS; ++w) {
    // Word w holds bits 12 w .. 12 w + 11 of the 48, the first most significant.
    const size_t first = 12 * w;
    const uint32_t pair = (static_cast<uint32_t>(bytes[first / 8]) << 8) | bytes[first / 8 + 1];
    // Groups alternate between starting on a byte and starting mid-byte: word 0 takes byte 0 and
    // the top half of byte 1, word 1 the low half of byte 1 and byte 2.
    const uint32_t data = (first % 8 == 0) ? (pair >> 4) : (pair & 0xFFF);
    const uint32_t word = golayEncode(data);
    for (int i = GOLAY_CODE_BITS - 1; i >= 0; --i) {
      symbols.push_back(((word >> i) & 1U) ? -1.0 : 1.0);
    }
  }
  return symbols;
}

std::optional<PacketHeader> HeaderDecoder::decode(std::span<const double> soft) const {
  if (soft.size() != HEADER_SYMBOLS) {
    throw std::invalid_argument("a header is " + std::to_string(HEADER_SYMBOLS) + " symbols");
  }
  std::array<uint8_t, 6> bytes{};
  for (size_t w = 0; w < WORDS; ++w) {
    // The Golay decoder returns its best match however poor the values are, so the CRC below is
    // what rejects a bad header.
    const uint32_t data = golay_.decode(soft.subspan(w * GOLAY_CODE_BITS).first<GOLAY_CODE_BITS>());
    const size_t first = 12 * w;
    if (first % 8 == 0) {
      bytes[first / 8] = static_cast<uint8_t>(data >> 4);
      bytes[first / 8 + 1] = static_cast<uint8_t>((data & 0xF) << 4);
    } else {
      // ORs into the byte whose high half the previous word has set, so the words must be unpacked
      // in ascending order.
      bytes[first / 8] |= static_cast<uint8_t>(data >> 8);
      bytes[first / 8 + 1] = static_cast<uint8_t>(data & 0xFF);
    }
  }
  const uint16_t check = crc16(std::span(bytes).first(4));
  if (check != ((static_cast<uint16_t>(bytes[4]) << 8) | bytes[5])) return std::nullopt;
  return PacketHeader{static_cast<uint16_t>((bytes[0] << 8) | bytes[1]),
                      static_cast<uint16_t>((bytes[2] << 8) | bytes[3])};
}

}  // namespace qfsync
