/*
 * Computes each checksum in a fresh Boost object, so calls share no state.
 */
#include "sync/crc.h"

#include <boost/crc.hpp>

namespace qfsync {

uint32_t crc32(std::span<const uint8_t> bytes) {
  boost::crc_32_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

uint16_t crc16(std::span<const uint8_t> bytes) {
  // Empty input gives the initial 0xffff here, but 0 from crc32.
  boost::crc_ccitt_type crc;
  crc.process_bytes(bytes.data(), bytes.size());
  return crc.checksum();
}

}  // namespace qfsync
