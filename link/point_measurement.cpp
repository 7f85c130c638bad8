/*
 * Worker threads draw block numbers from a shared counter, run each block on a runner of their own
 * and add its counts to one tally. A single mutex guards the counter, the tally and the first
 * stored exception, while the blocks themselves run outside it. Once the workers have joined, the
 * stored exception is rethrown or the totals are returned.
 */
#include "link/point_measurement.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qflink {

PointCounts measurePoint(const LinkModel& link, double ebN0Db, uint64_t seed, const StopRule& rule,
                         unsigned threads, const PointProgress& progress) {
  const BlockPlan plan(link.blockSymbols(), static_cast<uint64_t>(link.bitsPerSymbol()), rule);
  BlockTally tally(plan);
  std::mutex lock;
  uint64_t next = 0;
  std::exception_ptr failure;
  auto work = [&] {
    BlockRunner runner(link);
    for (;;) {
      uint64_t block = 0;
      {
        const std::lock_guard<std::mutex> hold(lock);
        // Tested under the lock before each draw, because blocks added by other threads can move
        // the stop.
        if (failure || next >= tally.stopBlock()) return;
        block = next++;
      }
      try {
        const BlockCounts counts = runner.run(ebN0Db, seed, block, plan.symbolsIn(block));
        const std::lock_guard<std::mutex> hold(lock);
        tally.add(block, counts);
        if (progress) progress(tally.total());
      } catch (...) {
        // The guard inside the try is released during unwinding, so locking again here cannot
        // deadlock, even when the progress callback threw.
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
        return;
      }
    }
  };
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // More threads than blocks would only compile models to throw away.
  threads =
      static_cast<unsigned>(std::min<uint64_t>(threads, std::max<uint64_t>(plan.blockLimit(), 1)));
  {
    // Leaving this scope joins the pool, so what follows reads the shared state without the lock.
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
  return {ebN0Db, tally.total(), tally.stopBlock()};
}

Interval pointInterval(const BlockCounts& counts, int32_t bitsPerSymbol, double confidence,
                       uint64_t clusterSymbols) {
  const double clustering = errorClustering(counts.errors, counts.bits, counts.pairSquares,
                                            clusterSymbols * static_cast<uint64_t>(bitsPerSymbol));
  return errorRateInterval(counts.errors, counts.bits, confidence, clustering);
}

}  // namespace qflink
