#include "engine/run.h"

#include <algorithm>
#include <exception>

#include "engine/schedule.h"

namespace qfengine {
namespace {

void finishQuietly(Model& model) noexcept {
  try {
    model.finish();
  } catch (const std::exception&) {
    // The first error is the one to report.
  }
}

}  // namespace

RunSummary runModel(Model& model, SampleSource& source, SampleSink& sink, std::vector<Tune> tunes) {
  const Schedule schedule = scheduleFor(model);
  std::stable_sort(tunes.begin(), tunes.end(),
                   [](const Tune& a, const Tune& b) { return a.step < b.step; });
  // Frame-based (or unresolved), the block writes the same elements of the output port on
  // every step, whatever they held, and reads none of them: a step may as well write into
  // the sink's room. Sample-based, a step may leave the held output as it was (OQPSK before
  // its first symbol), so the output stays in the port's own buffer.
  const bool outputInPlace = !model.sampleBased();
  RunSummary summary;
  try {
    model.start();
    auto nextTune = tunes.begin();
    for (uint64_t step = 0;; ++step) {
      const bool inputHit = schedule.inputHit(step);
      // Straight into the port: the block reads its input only in the step, never in a tune.
      if (inputHit && !source.readFrame(model.inputBuffer())) break;
      for (; nextTune != tunes.end() && nextTune->step == step; ++nextTune) {
        model.tune(nextTune->paramIndex, std::move(nextTune->value));
      }
      const std::span<double> room =
          outputInPlace ? sink.reserve(model.outputSize()) : std::span<double>{};
      sink.write(model.stepInPlace(inputHit, room));
      summary.steps = step + 1;
    }
    sink.drain();
  } catch (...) {
    finishQuietly(model);
    // The earlier steps' output goes out before the error is reported; a failure to write
    // it came first, and is the one reported.
    sink.drain();
    throw;
  }
  model.finish();
  return summary;
}

}  // namespace qfengine
