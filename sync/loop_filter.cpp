#include "sync/loop_filter.h"

#include <sstream>
#include <stdexcept>

namespace qfsync {

LoopGains loopGains(double bandwidth, double damping) {
  if (!(bandwidth > 0.0 && bandwidth <= 0.25)) {
    std::ostringstream message;
    message << "a loop bandwidth must be above 0 and at most 0.25, not " << bandwidth;
    throw std::invalid_argument(message.str());
  }
  if (!(damping > 0.0)) throw std::invalid_argument("a loop's damping must be positive");
  // The bilinear design of a second-order loop of unit detector and oscillator gains.
  const double theta = bandwidth / (damping + 1.0 / (4.0 * damping));
  const double scale = 1.0 + 2.0 * damping * theta + theta * theta;
  return {4.0 * damping * theta / scale, 4.0 * theta * theta / scale};
}

}  // namespace qfsync
