/*
 * Converts a packet frame to a JSON object of four numbers and back. Both directions share the key
 * constants, so what packetRecord writes, recordedPackets finds. Writing checks nothing; reading
 * checks the types first, then the ranges, and throws at the first problem.
 */
#include "recording/packet_record.h"

#include "engine/errors.h"
#include "recording/sigmf_keys.h"

namespace qfrecording {
namespace {

constexpr const char* PREAMBLE = "preamble";
constexpr const char* PILOTS = "pilots";
constexpr const char* BYTES = "bytes";
constexpr const char* GAP = "gap";

uint64_t wholeNumber(const nlohmann::json& record, const char* name, const std::string& where) {
  const auto found = record.find(name);
  // A parsed 16 passes, while -1, 16.0 and "16" are refused, as is a missing key.
  if (found == record.end() || !found->is_number_unsigned()) {
    throw qfengine::UsageError(where + ": " + name + " is not a whole number");
  }
  return found->get<uint64_t>();
}

}  // namespace

nlohmann::json packetRecord(const RecordedPackets& packets) {
  return {{PREAMBLE, packets.format.preambleSymbols},
          {PILOTS, packets.format.pilotSpacing},
          {BYTES, packets.payloadBytes},
          {GAP, packets.gap}};
}

std::optional<RecordedPackets> recordedPackets(const nlohmann::json& global,
                                               const std::string& label) {
  const auto found = global.find(sigmfKey(keys::PACKETS));
  // A missing field is no error, but one that is present must hold all four numbers.
  if (found == global.end()) return std::nullopt;
  const std::string where = label + ": " + sigmfKey(keys::PACKETS);
  if (!found->is_object()) throw qfengine::UsageError(where + ": not an object");
  RecordedPackets packets;
  packets.format.preambleSymbols = static_cast<size_t>(wholeNumber(*found, PREAMBLE, where));
  packets.format.pilotSpacing = static_cast<size_t>(wholeNumber(*found, PILOTS, where));
  packets.payloadBytes = static_cast<size_t>(wholeNumber(*found, BYTES, where));
  packets.gap = wholeNumber(*found, GAP, where);
  if (const std::optional<std::string> problem = qfsync::formatProblem(packets.format)) {
    throw qfengine::UsageError(where + ": " + *problem);
  }
  // Both ends are included: 0 is refused and MAX_PAYLOAD_BYTES itself passes. The gap has no bound
  // here.
  if (packets.payloadBytes < 1 || packets.payloadBytes > qfsync::MAX_PAYLOAD_BYTES) {
    throw qfengine::UsageError(where + ": bytes must be 1 to " +
                               std::to_string(qfsync::MAX_PAYLOAD_BYTES));
  }
  return packets;
}

}  // namespace qfrecording
