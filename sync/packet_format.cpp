/*
 * Checks a packet format and works out how many symbols each part of a frame takes. frameLayout
 * runs formatProblem itself, so a layout it returns rests on a format within bounds.
 */
#include "sync/packet_format.h"

#include <stdexcept>

#include "sync/preamble.h"

namespace qfsync {

std::optional<std::string> formatProblem(const PacketFormat& format) {
  if (format.preambleSymbols < MIN_PREAMBLE_SYMBOLS || format.preambleSymbols > MAX_KNOWN_SYMBOLS) {
    return "preamble symbols must be " + std::to_string(MIN_PREAMBLE_SYMBOLS) + " to " +
           std::to_string(MAX_KNOWN_SYMBOLS) + ", not " + std::to_string(format.preambleSymbols);
  }
  // Zero passes as the setting for no pilots, so only 1 to 3 are refused.
  if (format.pilotSpacing > 0 && format.pilotSpacing < 4) {
    return "pilot spacing must be 0 (no pilots) or at least 4 symbols, not " +
           std::to_string(format.pilotSpacing);
  }
  return std::nullopt;
}

FrameLayout frameLayout(const PacketFormat& format, size_t payloadBytes, int bitsPerSymbol) {
  if (auto problem = formatProblem(format)) throw std::invalid_argument(*problem);
  if (payloadBytes > MAX_PAYLOAD_BYTES) {
    throw std::invalid_argument("a payload holds at most " + std::to_string(MAX_PAYLOAD_BYTES) +
                                " bytes, not " + std::to_string(payloadBytes));
  }
  if (bitsPerSymbol < 1) throw std::invalid_argument("bits a symbol must be at least 1");
  FrameLayout layout;
  layout.preamble = format.preambleSymbols;
  layout.pilotSpacing = format.pilotSpacing;
  layout.payloadBits = 8 * (payloadBytes + CRC_BYTES);
  const size_t k = static_cast<size_t>(bitsPerSymbol);
  // Rounds up to whole symbols: 1 payload byte gives 40 bits with the CRC, and at 6 bits a symbol
  // (40 + 5) / 6 = 7.
  layout.dataSymbols = (layout.payloadBits + k - 1) / k;
  if (format.pilotSpacing > 0) {
    // Rounds up so that a short last group gets its closing pilot too.
    layout.pilots = (layout.dataSymbols + format.pilotSpacing - 1) / format.pilotSpacing;
  }
  return layout;
}

}  // namespace qfsync
