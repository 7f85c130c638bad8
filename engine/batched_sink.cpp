#include "engine/batched_sink.h"

namespace qfengine {

BatchedSink::BatchedSink(SampleSink& next, size_t capacity) : next_(next), capacity_(capacity) {
  held_.reserve(capacity_);  // the one allocation: a step only copies
}

void BatchedSink::write(std::span<const double> interleaved) {
  // What is held goes first, so a large step passed straight on cannot overtake earlier ones.
  if (held_.size() + interleaved.size() > capacity_) flush();
  if (interleaved.size() >= capacity_) {
    next_.write(interleaved);
    return;
  }
  held_.insert(held_.end(), interleaved.begin(), interleaved.end());
}

void BatchedSink::flush() {
  if (held_.empty()) return;
  // The destructor clears the batch on return and on an exception alike; clear() keeps the
  // allocation for the next batch.
  struct Emptied {
    std::vector<double>& held;
    ~Emptied() { held.clear(); }
  } emptied{held_};
  next_.write(held_);
}

}  // namespace qfengine
