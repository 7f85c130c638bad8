// A sink that passes the output on to another sink from a thread of its own, so that
// converting and writing the earlier steps overlaps the block's work on the next ones.
//
// The output waits in a few chunks of fixed size, each room for a whole number of steps,
// which the two threads hand back and forth in turn: memory stays flat, and the other sink
// takes the steps in their order, those of one chunk in one write. A chunk goes over as
// soon as it has no room for another step, and a partly filled one at drain(). A step may be
// written straight into a chunk (reserve). What the other sink throws stops the writing; it
// is rethrown on the caller's thread at the next hand-over or at drain(), and nothing
// written after the failed chunk reaches the other sink.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/sample_stream.h"

namespace qfengine {

class BackgroundSink final : public SampleSink {
 public:
  // `next` is called on the background thread only. No step may give more than `stepSize`
  // doubles.
  BackgroundSink(SampleSink& next, size_t stepSize);
  // Lets the background thread finish the chunks already handed over, then joins it.
  ~BackgroundSink() override;
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  // Copies the step into the current chunk, unless it was written there in place.
  void write(std::span<const double> interleaved) override;
  // Room at the end of the current chunk, waiting for a free chunk when it is full.
  std::span<double> reserve(size_t size) override;
  // Hands over the current chunk and waits until every chunk is written.
  void drain() override;

 private:
  void handOver();
  void makeRoom(size_t size);
  void writeChunks();
  // Waits until `ready()` holds, and wakes the other thread's wait.
  template <typename Ready>
  void await(Ready ready);
  void notify();
  // Rethrows the other sink's error once it has failed.
  void checkFailure();

  SampleSink& next_;
  size_t stepSize_;
  std::vector<std::vector<double>> chunks_;
  std::vector<size_t> filled_;            // doubles used in each chunk
  size_t current_ = 0;                    // the chunk the caller fills next
  bool holding_ = false;                  // whether the caller holds chunk current_
  std::atomic<uint64_t> handedOver_ = 0;  // chunks handed over so far
  std::atomic<uint64_t> written_ = 0;     // chunks the other sink has taken
  std::atomic<bool> closing_ = false;
  std::atomic<bool> failed_ = false;  // error_ is set, and the background thread has stopped
  std::exception_ptr error_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::jthread writer_;  // last: it starts once everything it uses is there
};

}  // namespace qfengine
