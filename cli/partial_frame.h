// The one message for an input that ends part-way through a frame, whatever its format.
#pragma once

#include <cstdint>

#include "engine/errors.h"

namespace qfcli {

// "The input ends with a partial frame: 3 values left over, a frame holds 4."
qfengine::UsageError partialFrameError(uint64_t leftOver, uint64_t frameSize);

}  // namespace qfcli
