/*
 * Drives one modulation run for Python: the constructor loads the block module, settles the
 * parameters and the pulse shaping, and starts a transmitter, which modulate() then feeds piece by
 * piece into memory the caller supplies. The parameters in params_ outlive the run in run_, so
 * reset() can build a new run from them at the same frame length. Calls that advance the run go
 * through running() first, which refuses them once a block error or an interruption has stopped
 * it; from then on only reset() helps.
 */
#include "python/binding/session.h"

#include <algorithm>

#include "engine/bit_labels.h"
#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "engine/symbol_alphabet.h"
#include "shaping/pulse_record.h"

namespace qfpython {

Session::Session(const std::string& modulePath, const std::vector<ParamChange>& params,
                 bool frameBased, std::optional<int32_t> frameLength, const qfshaping::Pulse& pulse)
    : module_(qfengine::Module::load(modulePath)),
      frameBased_(frameBased),
      frameLength_(frameLength) {
  for (const ParamChange& change : params) params_.set(change.index, change.value.toArray());
  // Read once the caller's changes are in params_, because the width of one symbol depends on
  // them.
  symbolLength_ = qfengine::oneSymbolInput(params_).dims.at(0);
  // The shaping stays as it starts: samples_per_symbol cannot be tuned under it.
  qfengine::DialogParams asked = params_;
  // shapeModel works on the copy, so params_ keeps the samples_per_symbol the caller asked for.
  // shaping_ has to be set before startRun(), which takes the pulse from it.
  try {
    shaping_ = qfshaping::shapeModel(pulse, asked);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError(error.what());
  }
  try {
    run_ = startRun();
  } catch (const qfengine::CapacityError& error) {
    throw qfengine::UsageError(std::string(error.what()) + " A smaller frame_length gives the " +
                               "same samples in more steps; without frame_length each frame " +
                               "is one symbol, and a call takes any whole number of symbols.");
  }
}

std::unique_ptr<qfchain::Transmitter> Session::startRun() const {
  qfengine::DialogParams params = params_;
  // A shaped run's block makes one sample a symbol.
  if (shaping_) qfshaping::shapeModel(shaping_->pulse, params);
  qfengine::SignalOptions signal;
  signal.frameData = frameBased_ ? FRAME_BASED : FRAME_SAMPLE_BASED;
  // Without dimensions the engine proposes one symbol.
  if (frameLength_) signal.inputDims = qfengine::PortShape{{*frameLength_}};
  auto transmitter = std::make_unique<qfchain::Transmitter>(
      qfengine::Model::compile(module_, std::move(params), signal), shaping_);
  transmitter->stream();
  return transmitter;
}

// The interruption flag is tested first because the transmitter knows nothing of an interruption.
// A null run_, left by a reset() that failed to start, counts as a block error.
const qfchain::Transmitter& Session::running() const {
  if (interrupted_) throw RunStopped("an interruption");
  if (!run_ || run_->stopped()) throw RunStopped("a block error");
  return *run_;
}

void Session::refuseLength(size_t values) const {
  const std::string count = std::to_string(values) + " input values";
  const std::string symbol = std::to_string(symbolLength_);
  // When a frame is already one symbol, dropping frame_length would not help, so the advice is
  // only to pass whole symbols.
  if (frameLength() == symbolLength_) {
    throw qfengine::UsageError(count + " are not a whole number of symbols of " + symbol +
                               " values; pass whole symbols.");
  }
  throw qfengine::UsageError(
      count + " are not a whole number of frames of " + std::to_string(frameLength()) +
      "; pass whole frames, or make the Modulator without frame_length " +
      "(frames of one symbol, " + symbol + " values), which takes any whole number of symbols.");
}

template <class Value>
void Session::modulate(std::span<const double> input, const OutputMemory<Value>& memory,
                       const Interruption& interrupted) {
  // State and length are checked before memory is asked for, so a refused call has fed nothing to
  // the run.
  running();
  if (input.size() % static_cast<size_t>(frameLength()) != 0) refuseLength(input.size());
  const std::span<Value> output = memory(run_->outputValues(input.size()));
  const uint64_t before = run_->steps();
  const size_t width = run_->model().inputWidth();
  // Values one frame yields before the shaping factor. At 16 values a frame, a piece is 2 * 4096 /
  // 16 = 512 frames; at 10000 the division gives 0 and is raised to one frame, so the loop still
  // advances.
  const size_t frameOutput = std::max<size_t>(1, run_->outputValues(width) / run_->factor());
  const size_t frames = std::max<size_t>(1, 2 * PIECE_SAMPLES / frameOutput);
  const size_t piece = frames * width;
  size_t fed = 0;
  size_t written = 0;
  try {
    while (fed < input.size()) {
      const size_t values = std::min(piece, input.size() - fed);
      const size_t outputs = run_->outputValues(values);
      run_->feed(input.subspan(fed, values), output.subspan(written, outputs));
      fed += values;
      written += outputs;
      // Not asked after the last piece: a call whose output is complete returns normally.
      if (fed < input.size() && interrupted && interrupted()) {
        interrupted_ = true;
        throw RunInterrupted(written);
      }
    }
  } catch (const qfengine::BlockError& error) {
    // steps() counts the steps that finished: those before the failing one.
    const size_t earlier =
        static_cast<size_t>(run_->steps() - before) * 2 * run_->model().outputWidth();
    // Three finished steps of width 4 at factor 8 give 3 * 2 * 4 * 8 = 192 values, the 2 standing
    // for re and im.
    throw BlockErrorAfterOutput(error, earlier * run_->factor());
  }
}

void Session::flush(const OutputMemory<double>& memory) {
  running();
  run_->writeTail(memory(run_->tailValues()));
}

std::string Session::pulseRecord(bool flushed) const {
  return qfshaping::pulseRecord(shaping_, flushed).dump();
}

// The template's body is in this source file, so each output type other callers use needs an
// instantiation here.
template void Session::modulate<double>(std::span<const double>, const OutputMemory<double>&,
                                        const Interruption&);
template void Session::modulate<float>(std::span<const double>, const OutputMemory<float>&,
                                       const Interruption&);

void Session::tune(const std::vector<ParamChange>& changes) {
  running();
  // The whole list is checked before the first change is applied, so this refusal leaves the run
  // as it was.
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
  // Reached only if no tune threw; otherwise params_ keeps the old values and reset() starts from
  // those.
  for (const ParamChange& change : changes) params_.set(change.index, change.value.toArray());
}

void Session::reset() {
  // The old run is gone before the new one starts. If startRun() throws, run_ stays null and later
  // calls get RunStopped until a reset() succeeds.
  run_.reset();
  interrupted_ = false;
  run_ = startRun();
}

ConstellationValues Session::constellation() const {
  // Only a missing run is refused, so the table can still be read after a run has stopped.
  if (!run_) throw RunStopped("a block error");
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(run_->model());
  return ConstellationValues{table.complex,
                             std::vector<double>(table.values.begin(), table.values.end())};
}

int32_t Session::bitsPerSymbol() const {
  return qfengine::symbolAlphabet(params_).bits;
}

std::vector<int64_t> Session::labels() const {
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params_);
  std::vector<int64_t> labels(alphabet.tableSize);
  for (uint64_t index = 0; index < alphabet.tableSize; ++index) {
    const std::optional<uint64_t> label = qfengine::bitLabel(alphabet, index);
    if (!alphabet.bitInput) {
      labels[index] = static_cast<int64_t>(index);
    } else {
      labels[index] = label ? static_cast<int64_t>(*label) : -1;
    }
  }
  return labels;
}

const SchemeTraits& Session::scheme() const {
  return schemeTraits(qfengine::symbolAlphabet(params_).scheme);
}

size_t Session::samplesPerFrame() const {
  // Halved because outputValues() counts re and im separately: 16 values are 8 samples.
  return running().outputValues(static_cast<size_t>(frameLength())) / 2;
}

int32_t Session::frameLength() const {
  if (run_) return static_cast<int32_t>(run_->model().inputWidth());
  return frameLength_.value_or(symbolLength_);
}

}  // namespace qfpython
