// A whole run of a compiled model: start, one step after another until the input ends,
// finish. Input is read and output written step by step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/errors.h"
#include "engine/model.h"
#include "engine/sample_stream.h"
#include "host/call_scope.h"

namespace qfengine {

// A parameter change applied before the base step `step`, counted from 0.
struct Tune {
  uint64_t step = 0;
  int paramIndex = 0;
  qfhost::ArrayPtr value;
};

struct RunSummary {
  uint64_t steps = 0;
};

// A block error met during the run's steps or tunes, with where it happened. what() is the
// block's message exactly, as for any BlockError.
class RunError : public BlockError {
 public:
  RunError(const BlockError& error, uint64_t atStep, uint64_t framesReadBy,
           std::optional<size_t> failedTune)
      : BlockError(error.what()), step(atStep), framesRead(framesReadBy), tune(failedTune) {}

  uint64_t step;               // the base step, counted from 0
  uint64_t framesRead;         // input frames read by then, the one in the input port included
  std::optional<size_t> tune;  // the failing tune's position in the list given, if a tune failed
};

// Runs the model (compiled, not yet started) to the end of the input. Tunes for the same
// step apply in their order in the list; tunes past the last step never apply. A block
// error ends the run after the sink has taken every earlier step's output and nothing of
// the failing step; one met in a step or a tune is thrown as RunError. The finish slot is
// called on every way out once the model started.
RunSummary runModel(Model& model, SampleSource& source, SampleSink& sink, std::vector<Tune> tunes);

}  // namespace qfengine
