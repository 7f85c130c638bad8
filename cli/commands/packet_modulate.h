// modulate --packet-bytes N: the input's bits, eight to a byte, cut into payloads of N bytes
// (the last one shorter), each sent as a packet (chain/packet_transmitter.h), with --gap
// samples of silence between packets; a recording annotates each packet.
#pragma once

#include <string>

#include "cli/commands.h"

namespace qfcli {

int runPacketModulate(const std::string& modulePath, const ModulateCommand& command);

}  // namespace qfcli
