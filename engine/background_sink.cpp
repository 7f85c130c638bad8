#include "engine/background_sink.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace qfengine {
namespace {

// Three chunks: one being filled, one being written, and one spare, so that neither thread
// waits for the other while their speeds differ from step to step.
constexpr size_t CHUNK_COUNT = 3;
// Small steps share a chunk up to this many doubles (128 KiB), so that a hand-over comes
// once for many of them.
constexpr size_t CHUNK_DOUBLES = 16384;
// How long a wait spins before it sleeps: a thread woken from sleep can take tens of
// microseconds to run again (longer on a virtual machine), many steps' worth.
constexpr std::chrono::microseconds SPIN_TIME{200};

}  // namespace

BackgroundSink::BackgroundSink(SampleSink& next, size_t stepSize)
    : next_(next), stepSize_(std::max<size_t>(1, stepSize)), filled_(CHUNK_COUNT, 0) {
  const size_t stepsPerChunk = std::max<size_t>(1, CHUNK_DOUBLES / stepSize_);
  // Zero-filled, as the model's own port buffer starts: a step written in place finds
  // there what it would find in the port.
  chunks_.assign(CHUNK_COUNT, std::vector<double>(stepsPerChunk * stepSize_, 0.0));
  writer_ = std::jthread([this] { writeChunks(); });
}

BackgroundSink::~BackgroundSink() {
  if (holding_ && filled_[current_] > 0 && !failed_) ++handedOver_;
  closing_ = true;
  notify();
  writer_.join();
}

void BackgroundSink::write(std::span<const double> interleaved) {
  const size_t size = interleaved.size();
  if (size == 0) return;
  if (size > stepSize_) {
    throw std::invalid_argument("A step gave more output than the background sink holds.");
  }
  const bool inPlace =
      holding_ && interleaved.data() == chunks_[current_].data() + filled_[current_];
  if (!inPlace) {
    makeRoom(size);
    std::memcpy(chunks_[current_].data() + filled_[current_], interleaved.data(),
                size * sizeof(double));
  }
  filled_[current_] += size;
  if (chunks_[current_].size() - filled_[current_] < stepSize_) handOver();
}

std::span<double> BackgroundSink::reserve(size_t size) {
  if (size == 0 || size > stepSize_) return {};
  makeRoom(size);
  return {chunks_[current_].data() + filled_[current_], size};
}

void BackgroundSink::drain() {
  if (holding_ && filled_[current_] > 0) handOver();
  await([this] { return written_ == handedOver_ || failed_; });
  checkFailure();
}

void BackgroundSink::makeRoom(size_t size) {
  if (holding_) {
    if (chunks_[current_].size() - filled_[current_] >= size) return;
    handOver();
  }
  await([this] { return handedOver_ - written_ < CHUNK_COUNT || failed_; });
  checkFailure();
  holding_ = true;
  filled_[current_] = 0;
}

void BackgroundSink::handOver() {
  checkFailure();
  ++handedOver_;
  notify();
  holding_ = false;
  current_ = (current_ + 1) % CHUNK_COUNT;
}

void BackgroundSink::writeChunks() {
  for (;;) {
    await([this] { return written_ < handedOver_ || closing_; });
    if (written_ == handedOver_) return;  // closing, and everything handed over is written
    const size_t index = written_ % CHUNK_COUNT;
    try {
      next_.write({chunks_[index].data(), filled_[index]});
    } catch (...) {
      error_ = std::current_exception();
      failed_ = true;
      notify();
      return;
    }
    ++written_;
    notify();
  }
}

template <typename Ready>
void BackgroundSink::await(Ready ready) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + SPIN_TIME;
  for (unsigned round = 1; !ready(); ++round) {
    if (round % 64 == 0 && Clock::now() >= until) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, ready);
      return;
    }
    std::this_thread::yield();
  }
}

void BackgroundSink::notify() {
  // Taking the lock orders the change before a sleeping wait's last look at it.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void BackgroundSink::checkFailure() {
  if (failed_) std::rethrow_exception(error_);
}

}  // namespace qfengine
