#include "python/binding/session.h"

#include <algorithm>
#include <limits>

#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "shaping/pulse_record.h"

namespace qfpython {

Session::Session(const std::string& modulePath, const std::vector<ParamChange>& params,
                 bool frameBased, std::optional<int32_t> frameLength, const qfshaping::Pulse& pulse)
    : module_(qfengine::Module::load(modulePath)),
      frameBased_(frameBased),
      frameLength_(frameLength) {
  const qfengine::DialogParams defaults;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    values_[i] = ParamValue::of(defaults.get(i));
  }
  for (const ParamChange& change : params) values_.at(change.index) = change.value;
  // The shaping stays as it starts: samples_per_symbol cannot be tuned under it.
  qfengine::DialogParams asked = dialogParams();
  try {
    shaping_ = qfshaping::shapeModel(pulse, asked);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError(error.what());
  }
  if (shaping_) shaper_.emplace(pulse, shaping_->samplesPerSymbol, shaping_->branches);
  probe_ = frameBased_ && !frameLength_;
  run_ = startRun(frameLength_);
}

qfengine::DialogParams Session::dialogParams() const {
  qfengine::DialogParams params;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) params.set(i, values_[i].toArray());
  return params;
}

std::unique_ptr<qfengine::StreamingRun> Session::startRun(std::optional<int32_t> inputWidth) const {
  qfengine::DialogParams params = dialogParams();
  // A shaped run's block makes one sample a symbol.
  if (shaping_) qfshaping::shapeModel(shaping_->pulse, params);
  qfengine::SignalOptions signal;
  signal.frameData = frameBased_ ? FRAME_BASED : FRAME_SAMPLE_BASED;
  if (inputWidth) signal.inputDims = qfengine::PortShape{{*inputWidth}};
  return std::make_unique<qfengine::StreamingRun>(
      qfengine::Model::compile(module_, std::move(params), signal));
}

const qfengine::StreamingRun& Session::running() const {
  if (interrupted_) throw RunStopped("an interruption");
  if (!run_ || run_->stopped()) throw RunStopped("a block error");
  return *run_;
}

void Session::modulate(std::span<const double> input, const OutputMemory& memory,
                       const Interruption& interrupted) {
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
  const size_t blockValues = run.outputValues(input.size());
  const size_t factor = shaper_ ? static_cast<size_t>(shaper_->factor()) : 1;
  const std::span<double> output = memory(blockValues * factor);
  if (fixed) {
    run_ = std::move(fixed);
    frameLength_ = length;
    probe_ = false;
  }
  const uint64_t before = run_->steps();
  // A shaped run's block writes its own samples apart, and the filter writes the call's.
  std::span<double> blockSide = output;
  if (shaper_) {
    blockOutput_.resize(blockValues);
    blockSide = blockOutput_;
  }
  const size_t width = run_->model().inputWidth();
  const size_t frameOutput = std::max<size_t>(1, run_->outputValues(width));
  const size_t frames = std::max<size_t>(1, 2 * PIECE_SAMPLES / frameOutput);
  const size_t piece = frames * width;
  size_t fed = 0;
  size_t written = 0;
  try {
    for (;;) {
      const size_t values = std::min(piece, input.size() - fed);
      const size_t outputs = run_->outputValues(values);
      run_->feed(input.subspan(fed, values), blockSide.subspan(written, outputs));
      fed += values;
      written += outputs;
      if (fed == input.size()) break;
      if (interrupted && interrupted()) {
        interrupted_ = true;
        if (shaper_) shaper_->shape(blockSide.first(written), output.data());
        throw RunInterrupted(written * factor);
      }
    }
  } catch (const qfengine::BlockError& error) {
    // steps() counts the steps that finished: those before the failing one.
    const size_t earlier =
        static_cast<size_t>(run_->steps() - before) * 2 * run_->model().outputWidth();
    if (shaper_) shaper_->shape(blockSide.first(earlier), output.data());
    throw BlockErrorAfterOutput(error, earlier * factor);
  }
  if (shaper_) shaper_->shape(blockSide, output.data());
}

void Session::flush(const OutputMemory& memory) {
  running();
  if (!shaper_) {
    memory(0);
    return;
  }
  shaper_->writeTail(memory(2 * shaper_->tailSamples()).data());
}

std::string Session::pulseRecord(bool flushed) const {
  return qfshaping::pulseRecord(shaping_, flushed).dump();
}

void Session::tune(const std::vector<ParamChange>& changes) {
  running();
  for (const ParamChange& change : changes) {
    if (shaping_ && change.index == PARAM_SAMPLES_PER_SYMBOL) {
      throw qfengine::UsageError(
          "samples_per_symbol stays as the Modulator was made with a "
          "shaped pulse");
    }
  }
  for (const ParamChange& change : changes) {
    run_->tune(change.index, change.value.toArray());
  }
  for (const ParamChange& change : changes) values_.at(change.index) = change.value;
}

void Session::reset() {
  run_.reset();
  interrupted_ = false;
  run_ = startRun(frameLength_);
  if (shaper_) shaper_->reset();
}

ConstellationValues Session::constellation() const {
  if (!run_) throw RunStopped("a block error");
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
