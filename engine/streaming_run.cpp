#include "engine/streaming_run.h"

#include <exception>
#include <string>

#include "engine/errors.h"

namespace qfengine {

StreamingRun::StreamingRun(std::unique_ptr<Model> model)
    : model_(std::move(model)), schedule_(scheduleFor(*model_)) {
  try {
    model_->start();
  } catch (...) {
    finishAfterError();
    throw;
  }
}

StreamingRun::~StreamingRun() {
  try {
    model_->finish();
  } catch (const std::exception&) {
    // A message from the finish slot has no one left to read it.
  }
}

void StreamingRun::feed(std::span<const double> values, SampleSink& sink) {
  // Never 0: scheduleFor refuses an input port without elements.
  const size_t width = model_->inputWidth();
  if (values.size() % width != 0) {
    throw UsageError(std::to_string(values.size()) + " input values are not a whole number of " +
                     "frames of " + std::to_string(width));
  }
  try {
    size_t next = 0;
    std::span<const double> frame;
    for (;; ++steps_) {
      const bool inputHit = schedule_.inputHit(steps_);
      if (inputHit) {
        if (next == values.size()) break;
        frame = values.subspan(next, width);
        next += width;
      }
      sink.write(model_->step(inputHit, frame));
    }
  } catch (...) {
    finishAfterError();
    throw;
  }
}

void StreamingRun::tune(int paramIndex, qfhost::ArrayPtr value) {
  try {
    model_->tune(paramIndex, std::move(value));
  } catch (...) {
    finishAfterError();
    throw;
  }
}

void StreamingRun::finishAfterError() noexcept {
  stopped_ = true;
  try {
    model_->finish();
  } catch (const std::exception&) {
    // The first error is the one to report.
  }
}

}  // namespace qfengine
