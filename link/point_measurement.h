// The measurement of one Eb/N0 point on every core: threads take the blocks in order and
// the tally sums them in block order, so the counts do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <functional>

#include "link/block_plan.h"
#include "link/confidence_interval.h"
#include "link/link_model.h"

namespace qflink {

struct PointCounts {
  double ebN0Db = 0;
  BlockCounts counts;
  uint64_t blocks = 0;
};

// The most threads a point is measured on: qfmod ber's --threads and Python's threads.
inline constexpr unsigned MAX_THREADS = 1024;

// Called now and then with the counts summed so far, from one thread at a time.
using PointProgress = std::function<void(const BlockCounts& sofar)>;

// Runs the blocks of the point on `threads` threads (0: one a core) until the rule stops.
// The first error a block meets is thrown once every thread has stopped.
PointCounts measurePoint(const LinkModel& link, double ebN0Db, uint64_t seed, const StopRule& rule,
                         unsigned threads, const PointProgress& progress = {});

// The interval of a point's rate at `confidence`, widened by how much its errors bunch
// within pairs of symbols.
Interval pointInterval(const BlockCounts& counts, int32_t bitsPerSymbol, double confidence);

}  // namespace qflink
