#include "engine/streaming_run.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/errors.h"
#include "engine/float_conversion.h"
#include "engine/value_copy.h"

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
  model_->finishQuietly();
}

size_t StreamingRun::outputValues(size_t inputValues) const {
  // Never 0: scheduleFor refuses an input port without elements.
  const size_t width = model_->inputWidth();
  if (inputValues % width != 0) {
    throw UsageError(std::to_string(inputValues) + " input values are not a whole number of " +
                     "frames of " + std::to_string(width));
  }
  const auto stepsPerFrame = static_cast<size_t>(schedule_.inputPeriodSteps);
  size_t steps = 0;
  size_t values = 0;
  if (__builtin_mul_overflow(inputValues / width, stepsPerFrame, &steps) ||
      __builtin_mul_overflow(steps, 2 * model_->outputWidth(), &values) ||
      values > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()) / sizeof(double)) {
    throw UsageError("The output of " + std::to_string(inputValues) +
                     " input values is more than memory can hold.");
  }
  return values;
}

void StreamingRun::requireOutputValues(size_t inputValues, size_t outputValues) const {
  if (outputValues != this->outputValues(inputValues)) {
    throw std::invalid_argument("The output of " + std::to_string(inputValues) +
                                " input values must hold " +
                                std::to_string(this->outputValues(inputValues)) + " values.");
  }
}

void StreamingRun::feed(std::span<const double> values, std::span<double> output) {
  requireOutputValues(values.size(), output.size());
  try {
    runSteps(values, output);
  } catch (...) {
    finishAfterError();
    throw;
  }
}

void StreamingRun::feed(std::span<const double> values, std::span<float> output) {
  requireOutputValues(values.size(), output.size());
  const size_t width = model_->inputWidth();
  const size_t frameValues =
      static_cast<size_t>(schedule_.inputPeriodSteps) * 2 * model_->outputWidth();
  // Whole frames a batch, so that each batch is a feed of its own.
  const size_t frames = std::max<size_t>(1, BATCH_VALUES / std::max<size_t>(1, frameValues));
  batch_.resize(frames * frameValues);
  size_t written = 0;
  for (size_t next = 0; next < values.size(); next += frames * width) {
    const size_t count = std::min(frames * width, values.size() - next);
    const std::span<double> batch(batch_.data(), count / width * frameValues);
    const uint64_t before = steps_;
    try {
      runSteps(values.subspan(next, count), batch);
    } catch (...) {
      // The steps before the failing one and the failing one as the block left it.
      const size_t reached = (static_cast<size_t>(steps_ - before) + 1) * 2 * model_->outputWidth();
      convertToFloat(std::span<const double>(batch).first(std::min(reached, batch.size())),
                     output.data() + written);
      finishAfterError();
      throw;
    }
    convertToFloat(batch, output.data() + written);
    written += batch.size();
  }
}

void StreamingRun::runSteps(std::span<const double> values, std::span<double> output) {
  const size_t width = model_->inputWidth();
  const size_t stepValues = 2 * model_->outputWidth();
  const auto period = static_cast<uint64_t>(schedule_.inputPeriodSteps);
  // Steps since the last input hit, counted here rather than divided out at every step.
  uint64_t sinceHit = steps_ % period;
  // What the port holds before each step: its own buffer before the first, then the values
  // the step before wrote. Each step's values start as a copy of it, so that an element the
  // block leaves unwritten holds what it would hold in the port's buffer.
  std::span<const double> held = model_->outputBuffer();
  size_t next = 0;
  size_t written = 0;
  std::span<const double> frame;
  for (;; ++steps_) {
    const bool inputHit = sinceHit == 0;
    if (inputHit) {
      if (next == values.size()) break;
      frame = values.subspan(next, width);
      next += width;
    }
    const std::span<double> slot = output.subspan(written, stepValues);
    copyValues(held, slot.data());
    model_->stepInto(inputHit, frame, slot);
    held = slot;
    written += stepValues;
    if (++sinceHit == period) sinceHit = 0;
  }
  // The port's buffer holds the last step's values for the next piece, as it would had the
  // block written there.
  const std::span<double> own = model_->outputBuffer();
  if (held.data() != own.data()) std::copy(held.begin(), held.end(), own.begin());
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
  model_->finishQuietly();
}

}  // namespace qfengine
