/*
 * Builds the message while initialising the base class and keeps the count as a number too, so a
 * catcher need not parse text.
 */
#include "cli/files/partial_frame.h"

#include <string>

namespace qfcli {

PartialFrameError::PartialFrameError(uint64_t leftOver, uint64_t frameSize)
    : qfengine::UsageError("The input ends with a partial frame: " + std::to_string(leftOver) +
                           (leftOver == 1 ? " value" : " values") + " left over, a frame holds " +
                           std::to_string(frameSize) + "."),
      leftOver_(leftOver) {}

}  // namespace qfcli
