// The packet options that modulate and receive share, so that both ends of a link name the
// frame alike: --packet-bytes N (the payload's size, which turns modulate's output into
// packets), --pilots P and --preamble L.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "recording/packet_record.h"
#include "sync/packet_format.h"

namespace qfcli {

struct PacketOptions {
  std::string packetBytes;
  std::string pilots = "0";
  std::string preamble = "128";
  CLI::Option* packetBytesOption = nullptr;
  CLI::Option* pilotsOption = nullptr;
  CLI::Option* preambleOption = nullptr;

  // Registers the three in the "Packets" group; `packetBytesHelp` says what N does for the
  // subcommand, and `sendsPackets` whether --packet-bytes is what turns packets on there
  // (modulate), so that the other two apply only with it.
  void addTo(CLI::App& command, const std::string& packetBytesHelp, bool sendsPackets);
  bool packets() const { return packetBytesOption->count() > 0; }

  // --packet-bytes as a count from 1 to MAX_PAYLOAD_BYTES. Throws UsageError.
  size_t payloadBytes() const;
  // The frame --pilots and --preamble describe. Throws UsageError.
  qfsync::PacketFormat format() const;
  // The frame a receiver of `input` takes: the recorded one when the input is a recording of
  // packets, which a --pilots or --preamble given beside it must match, else format(). Throws
  // UsageError.
  qfsync::PacketFormat format(const std::optional<qfrecording::RecordedPackets>& recorded,
                              const std::string& input) const;
  // For a subcommand where --packet-bytes turns packets on: throws UsageError naming
  // --pilots or --preamble when either was given without it.
  void refuseWithoutPackets() const;
};

}  // namespace qfcli
