/*
 * Registers the packet options and turns their text into a payload size and a frame format. The
 * plain format() reads what the command line says, and the overload for a receiver builds on it,
 * giving precedence to the format a recording states. Whether an option was typed is decided by
 * its count, never by comparing with the default text. The checks and readers follow pointers that
 * addTo() sets, so it must run first.
 */
#include "cli/options/packet_options.h"

#include "cli/options/model_options.h"
#include "engine/errors.h"
#include "sync/preamble.h"

namespace qfcli {

void PacketOptions::addTo(CLI::App& command, const std::string& packetBytesHelp,
                          bool sendsPackets) {
  const std::string group = "Packets";
  // The help texts differ by role: a sender is told that these options depend on --packet-bytes, a
  // receiver that they must repeat the sender's values.
  const std::string with = sendsPackets ? "with --packet-bytes: " : "";
  const std::string same = sendsPackets ? "; both ends give the same"
                                        : "; the sender's, which a recording of packets states";
  packetBytesOption = command.add_option("--packet-bytes", packetBytes, packetBytesHelp)
                          ->type_name("N")
                          ->group(group);
  pilotsOption =
      command
          .add_option("--pilots", pilots,
                      with +
                          "a known symbol after every P payload symbols, which helps the "
                          "receiver hold the carrier of a dense alphabet through a long payload; "
                          "0 for none, else 4 or more" +
                          same)
          ->type_name("P")
          ->default_str(pilots)
          ->group(group);
  preambleOption = command
                       .add_option("--preamble", preamble,
                                   with + "the preamble's known symbols, 64 to " +
                                       std::to_string(qfsync::MAX_KNOWN_SYMBOLS) + same)
                       ->type_name("L")
                       ->default_str(preamble)
                       ->group(group);
}

size_t PacketOptions::payloadBytes() const {
  const uint64_t bytes = parseWholeNumberOption("--packet-bytes", packetBytes);
  // The range is checked on the 64-bit value, before it is narrowed to size_t.
  if (bytes < 1 || bytes > qfsync::MAX_PAYLOAD_BYTES) {
    throw qfengine::UsageError("--packet-bytes: give 1 to " +
                               std::to_string(qfsync::MAX_PAYLOAD_BYTES) + " bytes, not " +
                               packetBytes);
  }
  return static_cast<size_t>(bytes);
}

qfsync::PacketFormat PacketOptions::format() const {
  qfsync::PacketFormat format;
  format.pilotSpacing = static_cast<size_t>(parseWholeNumberOption("--pilots", pilots));
  format.preambleSymbols = static_cast<size_t>(parseWholeNumberOption("--preamble", preamble));
  // The preamble alone first, so that the message names the option at fault.
  if (const std::optional<std::string> problem =
          qfsync::formatProblem({.preambleSymbols = format.preambleSymbols})) {
    throw qfengine::UsageError("--preamble: " + *problem);
  }
  // The first check left the pilot spacing at its default, so a problem that appears only now
  // comes from the spacing given, alone or together with the preamble.
  if (const std::optional<std::string> problem = qfsync::formatProblem(format)) {
    throw qfengine::UsageError("--pilots: " + *problem);
  }
  return format;
}

qfsync::PacketFormat PacketOptions::format(
    const std::optional<qfrecording::RecordedPackets>& recorded, const std::string& input) const {
  // The options are read and checked even when the recording will decide, so a malformed --pilots
  // is refused in both cases.
  const qfsync::PacketFormat given = format();
  if (!recorded) return given;
  const auto refuse = [&input](const CLI::Option* option, const std::string& value, size_t stated) {
    throw qfengine::UsageError(option->get_name() + " " + value + ": " + input + " states " +
                               std::to_string(stated) +
                               "; a recording of packets brings its own frame: give no option "
                               "that contradicts it");
  };
  // Only a typed option can contradict the recording. If it states 256 preamble symbols and
  // --preamble was left out, the default 128 is ignored and 256 is used; typing --preamble 128 is
  // refused.
  if (pilotsOption->count() > 0 && given.pilotSpacing != recorded->format.pilotSpacing) {
    refuse(pilotsOption, pilots, recorded->format.pilotSpacing);
  }
  if (preambleOption->count() > 0 && given.preambleSymbols != recorded->format.preambleSymbols) {
    refuse(preambleOption, preamble, recorded->format.preambleSymbols);
  }
  return recorded->format;
}

void PacketOptions::refuseWithoutPackets() const {
  // When both were given without --packet-bytes, --pilots is the one named. Their default texts do
  // not count as given.
  for (const CLI::Option* option : {pilotsOption, preambleOption}) {
    if (option->count() > 0 && !packets()) {
      throw qfengine::UsageError(option->get_name() + ": describes packets; give --packet-bytes N");
    }
  }
}

}  // namespace qfcli
