// The packet frame a recording of packets was sent with, so that a receiver of the recording
// needs no option to name it: the preamble's length, the pilots' spacing, the payload size
// the sender cut its input into and the silence between packets, under one extension field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sync/packet_format.h"

namespace qfrecording {

struct RecordedPackets {
  qfsync::PacketFormat format;
  size_t payloadBytes = 0;  // the longest payload sent; the last may be shorter
  uint64_t gap = 0;         // samples of silence between packets
};

// The field's value as a packet run records it.
nlohmann::json packetRecord(const RecordedPackets& packets);

// The packets the global object states, or none when it states none. Throws UsageError
// naming `label` when the field holds no frame a receiver could take.
std::optional<RecordedPackets> recordedPackets(const nlohmann::json& global,
                                               const std::string& label);

}  // namespace qfrecording
