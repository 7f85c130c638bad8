#include "python/binding/session.h"

#include <limits>

#include "engine/built_constellation.h"
#include "engine/errors.h"

namespace qfpython {

Session::Session(const std::string& modulePath, const std::vector<ParamChange>& params,
                 bool frameBased, std::optional<int32_t> frameLength)
    : module_(qfengine::Module::load(modulePath)),
      frameBased_(frameBased),
      frameLength_(frameLength) {
  const qfengine::DialogParams defaults;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    values_[i] = ParamValue::of(defaults.get(i));
  }
  for (const ParamChange& change : params) values_.at(change.index) = change.value;
  probe_ = frameBased_ && !frameLength_;
  run_ = startRun(frameLength_);
}

std::unique_ptr<qfengine::StreamingRun> Session::startRun(std::optional<int32_t> inputWidth) const {
  qfengine::DialogParams params;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) params.set(i, values_[i].toArray());
  qfengine::SignalOptions signal;
  signal.frameData = frameBased_ ? FRAME_BASED : FRAME_SAMPLE_BASED;
  if (inputWidth) signal.inputDims = qfengine::PortShape{{*inputWidth}};
  return std::make_unique<qfengine::StreamingRun>(
      qfengine::Model::compile(module_, std::move(params), signal));
}

const qfengine::StreamingRun& Session::running() const {
  if (!run_ || run_->stopped()) throw RunStopped();
  return *run_;
}

void Session::modulate(std::span<const double> input, const OutputMemory& memory) {
  running();
  // The run the first call compiles for its length, kept only once the memory is given.
  std::unique_ptr<qfengine::StreamingRun> fixed;
  int32_t length = 0;
  if (probe_) {
    if (input.empty()) {
      memory(0);
      return;
    }
    if (input.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      throw qfengine::UsageError("The first call's " + std::to_string(input.size()) +
                                 " values are more than one frame can hold.");
    }
    // The probe stays until the real run has compiled: a length the block refuses leaves
    // the session as it was, waiting for its first call.
    length = static_cast<int32_t>(input.size());
    fixed = startRun(length);
  }
  const qfengine::StreamingRun& run = fixed ? *fixed : *run_;
  const std::span<double> output = memory(run.outputValues(input.size()));
  if (fixed) {
    run_ = std::move(fixed);
    frameLength_ = length;
    probe_ = false;
  }
  const uint64_t before = run_->steps();
  try {
    run_->feed(input, output);
  } catch (const qfengine::BlockError& error) {
    // steps() counts the steps that finished: those before the failing one.
    throw BlockErrorAfterOutput(
        error, static_cast<size_t>(run_->steps() - before) * 2 * run_->model().outputWidth());
  }
}

void Session::tune(const std::vector<ParamChange>& changes) {
  running();
  for (const ParamChange& change : changes) {
    run_->tune(change.index, change.value.toArray());
  }
  for (const ParamChange& change : changes) values_.at(change.index) = change.value;
}

void Session::reset() {
  run_.reset();
  run_ = startRun(frameLength_);
}

ConstellationValues Session::constellation() const {
  if (!run_) throw RunStopped();
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(run_->model());
  return ConstellationValues{table.complex,
                             std::vector<double>(table.values.begin(), table.values.end())};
}

std::optional<int32_t> Session::frameLength() const {
  if (probe_) return std::nullopt;
  if (run_) return static_cast<int32_t>(run_->model().inputWidth());
  return frameLength_;
}

}  // namespace qfpython
