// The confidence interval of an error rate measured by counting: errors among trials, each
// trial taken as an independent chance of error.
#pragma once

#include <cstdint>

namespace qflink {

struct Interval {
  double low = 0;
  double high = 1;
};

// The exact (Clopper-Pearson) two-sided interval at `confidence` (0.95 for 95%): it holds
// the true rate with at least that probability whatever the count. No trials give [0, 1].
Interval errorRateInterval(uint64_t errors, uint64_t trials, double confidence);

}  // namespace qflink
