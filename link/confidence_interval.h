// The confidence interval of an error rate measured by counting errors among trials, with
// the errors that come in bunches taken into account.
#pragma once

#include <cstdint>

namespace qflink {

struct Interval {
  double low = 0;
  double high = 1;
};

// The exact (Clopper-Pearson) two-sided interval at `confidence` (0.95 for 95%) of errors
// among trials, each an independent chance of error; with `clustering` above 1, of the
// effective counts errors / clustering among trials / clustering. No trials give [0, 1].
Interval errorRateInterval(uint64_t errors, uint64_t trials, double confidence,
                           double clustering = 1.0);

// How much wider than independent errors the spread of a count is (Kish's design effect,
// at least 1): the variance of the errors of a group of `groupTrials` trials, from the sum
// of their squares over the groups, against the binomial variance of such a group.
double errorClustering(uint64_t errors, uint64_t trials, uint64_t groupSquares,
                       uint64_t groupTrials);

}  // namespace qflink
