// How far apart in bits the labels of points a given number of steps apart are, summed: the
// weights that turn the chance of each step into a bit-error rate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qflink {

// Entry d (0 to labels.size() - 1): the bits in which labels[i] and labels[i + d] differ,
// summed over i, with i + d taken round the ring of all labels when `ring`, else only while
// it is below labels.size() (a line). Exact (whole numbers) for any labels, in
// O(b n log n) for n labels of b bits, through the autocorrelation of each bit's plane.
std::vector<double> labelDistances(std::span<const uint64_t> labels, bool ring);

}  // namespace qflink
