// qfmod's text of a proposed port shape: "W" (1-D) or "RxC".
#pragma once

#include <string_view>

#include "engine/signal_options.h"

namespace qfcli {

// "W" or "RxC" with non-negative decimal integers. Throws UsageError.
qfengine::PortShape parsePortShape(std::string_view text);

}  // namespace qfcli
