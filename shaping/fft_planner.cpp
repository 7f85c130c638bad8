/*
 * Hands every caller the same mutex, constructed on the first call.
 */
#include "shaping/fft_planner.h"

namespace qfshaping {

std::mutex& fftPlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace qfshaping
