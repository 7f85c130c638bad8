#include "cli/partial_frame.h"

#include <string>

namespace qfcli {

qfengine::UsageError partialFrameError(uint64_t leftOver, uint64_t frameSize) {
  // The same words as the engine's text input.
  return qfengine::UsageError("The input ends with a partial frame: " + std::to_string(leftOver) +
                              (leftOver == 1 ? " value" : " values") +
                              " left over, a frame holds " + std::to_string(frameSize) + ".");
}

}  // namespace qfcli
