/*
 * Tabulates the pulse's weights once, so that at() needs only a table row and a dot product for
 * each output.
 */
#include "sync/polyphase_matched_filter.h"

#include <cmath>

namespace qfsync {

PolyphaseMatchedFilter::PolyphaseMatchedFilter(const FractionalMatchedFilter& filter)
    : before_(filter.reach()) {
  const size_t taps = 2 * static_cast<size_t>(filter.reach()) + 1;
  // Whole steps let at() run without a tail loop: a reach of 10 gives 21 taps and a width of 24,
  // so after() is 13.
  width_ = (taps + STEP - 1) / STEP * STEP;  // the taps past the pulse's last are zeros
  bank_.assign(static_cast<size_t>(PHASES) * 2 * width_, 0.0F);
  for (size_t r = 0; r < static_cast<size_t>(PHASES); ++r) {
    float* row = bank_.data() + r * 2 * width_;
    for (size_t j = 0; j < taps; ++j) {
      const double offset = (static_cast<double>(r) + 0.5) / PHASES -
                            (static_cast<double>(j) - static_cast<double>(before_));
      const auto weight = static_cast<float>(filter.weight(offset));
      row[2 * j] = weight;
      row[2 * j + 1] = weight;
    }
  }
}

}  // namespace qfsync
