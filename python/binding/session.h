// The engine side of one Python Modulator: the block module, the twelve dialog parameters
// (the engine's defaults, the caller's values and every tune that took), the signal
// options, and the transmit chain in progress (qfchain::Transmitter, the one qfmod runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chain/transmitter.h"
#include "engine/dialog_param_rows.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "python/binding/param_value.h"
#include "quarnelflux/scheme_traits.h"
#include "shaping/shaped_model.h"

namespace qfpython {

// A call the session cannot take in its state: the run stopped at a block error or at an
// interruption; `cause` says which ("a block error", "an interruption").
class RunStopped : public std::runtime_error {
 public:
  explicit RunStopped(const std::string& cause)
      : std::runtime_error("The run stopped at " + cause + "; call reset() to start a new run.") {}
};

// A modulate call stopped between two of its pieces because the caller asked it to, with the
// count of output values (interleaved re, im) the pieces before wrote.
class RunInterrupted : public std::exception {
 public:
  explicit RunInterrupted(size_t earlier) : earlier_(earlier) {}
  size_t earlier() const { return earlier_; }
  const char* what() const noexcept override { return "The modulate call was interrupted."; }

 private:
  size_t earlier_;
};

// A block error part-way through a modulate call, with the count of output values (interleaved
// re, im) the steps before it wrote into the call's memory, which the caller would otherwise
// lose track of.
class BlockErrorAfterOutput : public qfengine::BlockError {
 public:
  BlockErrorAfterOutput(const qfengine::BlockError& error, size_t earlier)
      : qfengine::BlockError(error.what()), earlier_(earlier) {}
  size_t earlier() const { return earlier_; }

 private:
  size_t earlier_;
};

// The block's constellation table (work vector 0) as it stands.
struct ConstellationValues {
  bool complex = false;
  std::vector<double> values;  // width reals, or width (re, im) pairs
};

// Gives the memory a call's output goes into: exactly `values` doubles (complex128 output)
// or floats (complex64 output).
template <class Value>
using OutputMemory = std::function<std::span<Value>(size_t values)>;

// Asked between two pieces of a modulate call: true stops the call there.
using Interruption = std::function<bool()>;

class Session {
 public:
  // Loads the module (throws ModuleError) and compiles and starts a run (throws
  // BlockError). `frameLength` is the input width proposed to the block; without it each
  // frame is one symbol (k = floor(log2 M) bits or one integer), so that any whole number of
  // symbols makes a call. A pulse other than the rectangular one runs the block at one sample
  // a symbol and shapes its output up to the samples a symbol asked for. Throws UsageError
  // for the pulse's parameters, and, with what to do instead, for a frame length whose ports
  // the engine cannot allocate.
  Session(const std::string& modulePath, const std::vector<ParamChange>& params, bool frameBased,
          std::optional<int32_t> frameLength, const qfshaping::Pulse& pulse = {});

  // Runs the input through the block, its output going straight into the memory `memory`
  // gives once the output's length is known: exactly that many values, interleaved re, im,
  // as doubles or rounded to floats (Value double or float). `memory` may throw to refuse the
  // call, which then changes nothing. Throws UsageError, naming the remedy, for an input that
  // is not a whole number of frames; BlockErrorAfterOutput for what the block or the engine
  // refuses during the steps (the run then stops; the memory holds every earlier step's
  // output, the failing step's as the block left it and the rest untouched); RunStopped once
  // the run has stopped.
  //
  // The frames go through the block in pieces of about PIECE_SAMPLES output samples (one
  // frame at least), and `interrupted`, when given, is asked between two pieces. When it
  // answers true the call stops there and throws RunInterrupted: the memory holds the
  // earlier pieces' output and the rest untouched, and the run stops as at a block error,
  // since the samples of the frames after the pieces are lost to the caller.
  template <class Value>
  void modulate(std::span<const double> input, const OutputMemory<Value>& memory,
                const Interruption& interrupted = {});

  // The output samples between two questions to modulate's `interrupted`: few enough that a
  // stop comes at once, enough that asking costs nothing next to writing them.
  static constexpr size_t PIECE_SAMPLES = 4096;

  // A shaped run's tail, the filter's samples after the last input's own, into the memory
  // `memory` gives; nothing for the rectangular pulse. The run goes on: a later call's
  // samples follow as if the tail's zeros had been symbols. Throws RunStopped.
  void flush(const OutputMemory<double>& memory);

  // Samples from a symbol's first output sample to its pulse's peak; 0 for rect.
  int delay() const { return shaping_ ? shaping_->delay() : 0; }
  // The pulse's fields as a recording holds them (qfshaping::pulseRecord), as JSON.
  std::string pulseRecord(bool flushed) const;

  // Parameter changes before the next step, each its own check and process call, in order.
  // The values are kept for later runs only when every change took. Throws BlockError (the
  // run then stops) or RunStopped.
  void tune(const std::vector<ParamChange>& changes);

  // Finishes the run and starts a fresh one from the current parameters and frame length:
  // work vectors zeroed, initial conditions again. Throws BlockError.
  void reset();

  ConstellationValues constellation() const;

  // k: the bits one symbol takes under the current parameters (2 for OQPSK), also for
  // integer input.
  int32_t bitsPerSymbol() const;
  // For each table index, the input symbol that selects it under the current parameters:
  // its bit label (Gray-decoded to the index with Gray ordering, per axis for QAM) for bit
  // input, the index itself for integer input, -1 for an entry no k bits reach.
  std::vector<int64_t> labels() const;
  // The scheme's traits row under the current parameters.
  const SchemeTraits& scheme() const;

  // The input values per frame.
  int32_t frameLength() const;
  // The output samples of one input frame (the steps up to the next input hit).
  size_t samplesPerFrame() const;
  // The input values of one symbol: k bits or one integer.
  int32_t symbolLength() const { return symbolLength_; }
  bool frameBased() const { return frameBased_; }
  // The current parameters (tunes included) as the model states them, the shaped block's
  // one sample a symbol not applied.
  const qfengine::DialogParams& dialogParams() const { return params_; }
  const std::string& modulePath() const { return module_->path(); }

 private:
  // Compiles and starts a run for the current parameters and frame length.
  std::unique_ptr<qfchain::Transmitter> startRun() const;
  const qfchain::Transmitter& running() const;
  // The UsageError for an input of `values` values that is not a whole number of frames.
  [[noreturn]] void refuseLength(size_t values) const;

  std::shared_ptr<const qfengine::Module> module_;
  qfengine::DialogParams params_;  // as they stand: those of the next run
  bool frameBased_;
  std::optional<int32_t> frameLength_;
  int32_t symbolLength_;
  std::optional<qfshaping::Shaping> shaping_;
  std::unique_ptr<qfchain::Transmitter> run_;
  bool interrupted_ = false;  // a modulate call was interrupted: the run is stopped
};

}  // namespace qfpython
