// A whole run of a compiled model: start, one step after another until the input ends,
// finish. Input is read and output written step by step.
#pragma once

#include <cstdint>
#include <vector>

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

// Runs the model (compiled, not yet started) to the end of the input. Tunes for the same
// step apply in their order in the list; tunes past the last step never apply. A block
// error ends the run after the sink has taken every earlier step's output and nothing of
// the failing step; the finish slot is called on every way out once the model started.
RunSummary runModel(Model& model, SampleSource& source, SampleSink& sink, std::vector<Tune> tunes);

}  // namespace qfengine
