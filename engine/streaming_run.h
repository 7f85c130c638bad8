// A run fed its input piece by piece, for callers that hold a model open between calls (the
// Python binding): the model starts once, and each piece continues the schedule where the
// last one stopped, so that the block's state (DPSK phase, OQPSK delay, the held sample)
// carries across pieces exactly as in one long run of runModel. The output goes straight
// into the caller's memory, with the bytes runModel's sink would take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/model.h"
#include "engine/schedule.h"
#include "host/call_scope.h"

namespace qfengine {

class StreamingRun {
 public:
  // Takes a compiled model, works out its schedule and starts it (flags 102 and 117).
  // Throws BlockError as scheduleFor and Model::start do.
  explicit StreamingRun(std::unique_ptr<Model> model);
  // Calls the finish slot if nobody did.
  ~StreamingRun();
  StreamingRun(const StreamingRun&) = delete;
  StreamingRun& operator=(const StreamingRun&) = delete;

  // The output values a feed of `inputValues` input values writes: for each input frame,
  // every step up to the next input hit, each 2 * outputWidth() values. Throws UsageError
  // unless `inputValues` is a whole number of input frames, or when the count would not fit
  // in memory.
  size_t outputValues(size_t inputValues) const;

  // Runs every step the values feed: an input hit takes the next inputWidth() values, the
  // steps between hits take none, and each step writes its output straight into the next
  // 2 * outputWidth() values of `output`, which holds outputValues(values.size()) values.
  // Stops at the first input hit with no values left, where the next piece begins. Elements
  // the block leaves unwritten in a step hold what the output port's own buffer holds there
  // (the previous step's values, zero before the first), as in a run that sends the port's
  // buffer to a sink. Throws UsageError, before any step and with `output` untouched, for a
  // count of values or of output values that does not fit. A block error ends the run:
  // `output` holds every earlier step's output, the failing step's values are as the block
  // left them (putting them back as they were would cost reading the memory before every
  // step), and the later ones are untouched; the finish slot is called, and later feeds and
  // tunes are refused as Model refuses them.
  void feed(std::span<const double> values, std::span<double> output);

  // feed with every output value rounded to float32 into `output` (outputValues(values.size())
  // floats), by the conversion of qfmod's cf32 sink. The steps write into a batch of the run's
  // own of whole input frames, at most BATCH_VALUES doubles or one frame where a frame is
  // larger, which is converted whenever it is full, so that no double of the whole feed is
  // held. After a block error `output` holds, as feed's memory would, every earlier step and
  // the failing one converted and the rest untouched.
  void feed(std::span<const double> values, std::span<float> output);

  // The batch of feed to floats: 64 KiB, which stays in the cache between conversions.
  static constexpr size_t BATCH_VALUES = 8192;

  // A parameter change before the next step (flags 112 and 118). A block error ends the run
  // as in feed.
  void tune(int paramIndex, qfhost::ArrayPtr value);

  // The base steps run so far.
  uint64_t steps() const { return steps_; }
  // Whether a block error has ended the run.
  bool stopped() const { return stopped_; }
  const Model& model() const { return *model_; }

 private:
  // The steps of feed, from the port's own buffer as it stands, without the checks of the
  // output's length; the port's buffer holds the last step's values afterwards. On a throw
  // steps_ counts the steps that finished.
  void runSteps(std::span<const double> values, std::span<double> output);
  // Calls the finish slot after a block error; the first error is the one to report.
  void finishAfterError() noexcept;
  void requireOutputValues(size_t inputValues, size_t outputValues) const;

  std::unique_ptr<Model> model_;
  Schedule schedule_;
  uint64_t steps_ = 0;
  std::vector<double> batch_;  // feed to floats
  bool stopped_ = false;
};

}  // namespace qfengine
