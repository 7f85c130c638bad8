// The kernel set a frame runs with: the widest this processor runs.
#include "block/mapping/kernels/frame_kernels.h"

const FrameKernels& chooseFrameKernels() {
  const FrameKernels* wide = avx2FrameKernels();
  return wide != nullptr ? *wide : portableFrameKernels();
}
