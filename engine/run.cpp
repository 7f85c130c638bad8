#include "engine/run.h"

#include <algorithm>

#include "engine/schedule.h"

namespace qfengine {

RunSummary runModel(Model& model, SampleSource& source, SampleSink& sink, std::vector<Tune> tunes) {
  const Schedule schedule = scheduleFor(model);
  std::stable_sort(tunes.begin(), tunes.end(),
                   [](const Tune& a, const Tune& b) { return a.step < b.step; });
  RunSummary summary;
  try {
    model.start();
    auto nextTune = tunes.begin();
    for (uint64_t step = 0;; ++step) {
      const bool inputHit = schedule.inputHit(step);
      // Straight into the port: the block reads its input in the step alone, never in a tune.
      if (inputHit && !source.readFrame(model.inputBuffer())) break;
      for (; nextTune != tunes.end() && nextTune->step == step; ++nextTune) {
        model.tune(nextTune->paramIndex, std::move(nextTune->value));
      }
      sink.write(model.step(inputHit));
      summary.steps = step + 1;
    }
  } catch (...) {
    try {
      model.finish();
    } catch (const std::exception&) {
      // The first error is the one to report.
    }
    throw;
  }
  model.finish();
  return summary;
}

}  // namespace qfengine
