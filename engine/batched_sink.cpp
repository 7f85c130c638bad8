/*
 * Gathers small writes in a fixed buffer and passes them on together, in their order.
 */
#include "engine/batched_sink.h"

#include "engine/value_copy.h"

namespace qfengine {

BatchedSink::BatchedSink(SampleSink& next, size_t capacity) : next_(next), room_(capacity) {}

void BatchedSink::write(std::span<const double> interleaved) {
  const size_t count = interleaved.size();
  if (held_ + count > room_.size()) flush();
  if (count >= room_.size()) {
    next_.write(interleaved);
    return;
  }
  copyValues(interleaved, room_.data() + held_);
  held_ += count;
}

void BatchedSink::flush() {
  if (held_ == 0) return;
  // Resets the count even when the write below throws, so a failed batch is not sent again.
  struct Emptied {
    size_t& held;
    ~Emptied() { held = 0; }
  } emptied{held_};
  next_.write(std::span<const double>(room_.data(), held_));
}

}  // namespace qfengine
