// The one message for an input that ends part-way through a frame, whatever its format.
#pragma once

#include <cstdint>

#include "engine/errors.h"

namespace qfcli {

// "The input ends with a partial frame: 3 values left over, a frame holds 4."
class PartialFrameError : public qfengine::UsageError {
 public:
  PartialFrameError(uint64_t leftOver, uint64_t frameSize);

  // The values read of the frame, the last ones of the input.
  uint64_t leftOver() const { return leftOver_; }

 private:
  uint64_t leftOver_;
};

}  // namespace qfcli
