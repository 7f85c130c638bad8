// Batching steps' output: the next sink sees the same doubles in the same order whatever the
// step sizes, small steps only in batches, large ones at once, and nothing is kept or lost
// when the next sink fails.
#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/batched_sink.h"

namespace {

struct Recorder : qfengine::SampleSink {
  std::vector<std::vector<double>> writes;
  bool failNext = false;
  void write(std::span<const double> interleaved) override {
    if (failNext) {
      failNext = false;
      throw std::runtime_error("full");
    }
    writes.emplace_back(interleaved.begin(), interleaved.end());
  }
  std::vector<double> all() const {
    std::vector<double> joined;
    for (const auto& w : writes) joined.insert(joined.end(), w.begin(), w.end());
    return joined;
  }
};

std::vector<double> counting(size_t from, size_t count) {
  std::vector<double> values(count);
  std::iota(values.begin(), values.end(), double(from));
  return values;
}

TEST(BatchedSink, HandsOnEveryStepInOrderInBatchesOfAtMostItsCapacity) {
  // Steps below, at and above the capacity of 8, and ones that just do not fit.
  const size_t steps[] = {2, 2, 2, 2, 2, 6, 8, 20, 2, 7, 1, 0, 4};
  Recorder next;
  qfengine::BatchedSink batched(next, 8);
  size_t written = 0;
  for (size_t size : steps) {
    batched.write(counting(written, size));
    written += size;
  }
  batched.flush();
  EXPECT_EQ(next.all(), counting(0, written));
  const std::vector<size_t> sizes = [&] {
    std::vector<size_t> s;
    for (const auto& w : next.writes) s.push_back(w.size());
    return s;
  }();
  // 2+2+2+2, then 2+6, 8 and 20 straight on, 2 (7 no longer fits), 7+1+0, 4 at the flush.
  EXPECT_EQ(sizes, (std::vector<size_t>{8, 8, 8, 20, 2, 8, 4}));
  batched.flush();  // nothing held: nothing written
  EXPECT_EQ(next.writes.size(), sizes.size());
}

TEST(BatchedSink, NoCapacityPassesEveryStepStraightOn) {
  Recorder next;
  qfengine::BatchedSink batched(next, 0);
  batched.write(counting(0, 2));
  batched.write(counting(2, 1));
  EXPECT_EQ(next.writes, (std::vector<std::vector<double>>{{0, 1}, {2}}));
}

TEST(BatchedSink, AFailedBatchIsNotWrittenAgain) {
  Recorder next;
  qfengine::BatchedSink batched(next, 8);
  batched.write(counting(0, 4));
  next.failNext = true;
  EXPECT_THROW(batched.flush(), std::runtime_error);
  batched.write(counting(4, 2));
  batched.flush();
  EXPECT_EQ(next.all(), counting(4, 2));
}

}  // namespace
