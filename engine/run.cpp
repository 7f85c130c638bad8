#include "engine/run.h"

#include <algorithm>
#include <numeric>

#include "engine/schedule.h"

namespace qfengine {

RunSummary runModel(Model& model, SampleSource& source, SampleSink& sink, std::vector<Tune> tunes) {
  const Schedule schedule = scheduleFor(model);
  // Positions in the list given, in the order the tunes apply.
  std::vector<size_t> order(tunes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&tunes](size_t a, size_t b) { return tunes[a].step < tunes[b].step; });
  RunSummary summary;
  uint64_t step = 0;
  uint64_t framesRead = 0;
  std::optional<size_t> tune;
  const auto period = static_cast<uint64_t>(schedule.inputPeriodSteps);
  // Steps since the last input hit, counted rather than divided out of the step at every
  // step: a 64-bit division costs more than the rest of a held sample's step in the engine.
  uint64_t sinceHit = 0;
  try {
    model.start();
    auto nextTune = order.begin();
    for (;; ++step) {
      const bool inputHit = sinceHit == 0;
      // Straight into the port: the block reads its input in the step alone, never in a tune.
      if (inputHit) {
        if (!source.readFrame(model.inputBuffer())) break;
        ++framesRead;
      }
      for (; nextTune != order.end() && tunes[*nextTune].step == step; ++nextTune) {
        tune = *nextTune;
        model.tune(tunes[*nextTune].paramIndex, std::move(tunes[*nextTune].value));
      }
      tune.reset();
      sink.write(model.step(inputHit));
      summary.steps = step + 1;
      if (++sinceHit == period) sinceHit = 0;
    }
  } catch (const BlockError& error) {
    model.finishQuietly();
    // Errors of the start come before any step; only the steps and tunes have a place.
    if (framesRead == 0) throw;
    throw RunError(error, step, framesRead, tune);
  } catch (...) {
    model.finishQuietly();
    throw;
  }
  model.finish();
  return summary;
}

}  // namespace qfengine
