// A run fed its input piece by piece, for callers that hold a model open between calls (the
// Python binding): the model starts once, and each piece continues the schedule where the
// last one stopped, so that the block's state (DPSK phase, OQPSK delay, the held sample)
// carries across pieces exactly as in one long run of runModel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/model.h"
#include "engine/sample_stream.h"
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

  // Runs every step the values feed: an input hit takes the next inputWidth() values, the
  // steps between hits take none, and the sink takes each step's output. Stops at the first
  // input hit with no values left, where the next piece begins. Throws UsageError, before
  // any step, unless `values` holds a whole number of input frames. A block error ends the
  // run: the sink has every earlier step's output, the finish slot is called, and later
  // feeds and tunes are refused as Model refuses them.
  void feed(std::span<const double> values, SampleSink& sink);

  // A parameter change before the next step (flags 112 and 118). A block error ends the run
  // as in feed.
  void tune(int paramIndex, qfhost::ArrayPtr value);

  // The base steps run so far.
  uint64_t steps() const { return steps_; }
  // Whether a block error has ended the run.
  bool stopped() const { return stopped_; }
  const Model& model() const { return *model_; }

 private:
  // Calls the finish slot after a block error; the first error is the one to report.
  void finishAfterError() noexcept;

  std::unique_ptr<Model> model_;
  Schedule schedule_;
  uint64_t steps_ = 0;
  bool stopped_ = false;
};

}  // namespace qfengine
