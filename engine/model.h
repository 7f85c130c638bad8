// A one-block model: the engine's record for the block, its two ports, its work vectors and
// its dialog parameters, compiled and driven through the module's vekFunction alone.
//
// Life of a model: compile (sizes query, dimension and sample-time proposals, flags 101 and
// 111), start (flags 102 and 117), any number of steps (flag 104) and tunes (flags 112 and
// 118), finish (the finish slot). The first block error ends the model: the call that met
// it throws BlockError and every later step or tune is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "engine/module.h"
#include "engine/record_carrier.h"
#include "engine/signal_options.h"
#include "host/call_scope.h"
#include "quarnelflux/block_record.h"

namespace qfengine {

class Model {
 public:
  // Builds the record (registered as a live record, so that the block can resolve the
  // address the sizes query passes), runs the sizes query and the compile-time calls.
  // Throws BlockError with the first message the block stores or raises, or with the
  // engine's own when the block stops without one, or CapacityError when it declares what
  // the engine cannot hold.
  static std::unique_ptr<Model> compile(std::shared_ptr<const Module> module, DialogParams params,
                                        const SignalOptions& signal);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Flag 102 (initial conditions), then flag 117.
  void start();

  // One base-rate step, flag 104. On an input hit `input` holds the input port's next
  // inputWidth() values; between hits the port keeps the last ones. The output port hits on
  // every step. Returns the output port's buffer: outputWidth() pairs of re, im.
  std::span<const double> step(bool inputHit, std::span<const double> input);

  // The input port's buffer, inputWidth() values, for a source to fill in place before a
  // step with an input hit.
  std::span<double> inputBuffer() { return carrier_.inputSignal(); }

  // step on the input port as it stands, with no copy: on an input hit the caller has
  // filled inputBuffer().
  std::span<const double> step(bool inputHit);

  // step with the output port pointed at `output`, 2 * outputWidth() values, for this one
  // step, so that the block writes straight into the caller's memory. Elements the block
  // leaves unwritten keep what `output` held; the port's own buffer is not touched.
  void stepInto(bool inputHit, std::span<const double> input, std::span<double> output);

  // The output port's own buffer, 2 * outputWidth() values, which step writes and returns.
  std::span<double> outputBuffer() { return carrier_.outputSignal(); }

  // A parameter change during the run: the new value, flag 112 and, when the check
  // passes, flag 118.
  void tune(int paramIndex, qfhost::ArrayPtr value);

  // Calls the block's finish slot once, if the model was started. The destructor calls it
  // too when nobody did.
  void finish();
  // finish for when its message has no one to read it: after an earlier error, which is the
  // one to report, or when the model is dropped.
  void finishQuietly();

  const BlockRecord& record() const { return carrier_.record(); }
  // The dialog parameters as they stand: those compiled with, then each tune applied.
  const DialogParams& params() const { return params_; }
  const PortRecord& inputPort() const { return carrier_.input(); }
  const PortRecord& outputPort() const { return carrier_.output(); }
  std::span<const WorkVectorRecord> workVectors() const { return carrier_.workVectors(); }
  bool sampleBased() const { return inputPort().frameData == FRAME_SAMPLE_BASED; }
  size_t inputWidth() const { return static_cast<size_t>(inputPort().width); }
  size_t outputWidth() const { return static_cast<size_t>(outputPort().width); }

 private:
  Model(std::shared_ptr<const Module> module, DialogParams params);

  void runSizesQuery();
  void proposeDims(int32_t flag, const PortShape& shape);
  void proposeSampleTime(const SignalOptions& signal);
  // The step's hits and kind set and its call made, once the model is known to run: the
  // public steps check that once each.
  void runStep(bool inputHit);
  // One direct call of vekFunction with the flag; throws on any message or refusal.
  void directCall(int32_t flag);
  // Inline: a step of one symbol is a few tens of nanoseconds, of which these are the
  // engine's share.
  void checkStatus() {
    if (carrier_.record().errorStatus != nullptr || !carrier_.refusal().empty()) failStatus();
  }
  [[noreturn]] void failStatus();
  [[noreturn]] void fail(const std::string& message);
  void requireRunning() const {
    if (failed_ || !started_ || finished_) refuseNotRunning();
  }
  [[noreturn]] void refuseNotRunning() const;

  std::shared_ptr<const Module> module_;
  DialogParams params_;
  qfhost::ArrayPtr flagArray_;
  double* flag_;  // flagArray_'s one value, set before each direct call
  RecordCarrier carrier_;
  std::vector<int32_t> proposalDims_;
  DimsInfo proposal_ = DEFAULT_DIMS_INFO;

  bool compiled_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

// A port's elements a second: its width over its sample time, so a frame-based output's
// samples a second (a sample-based output is one element wide). NaN when that is not a
// positive finite number.
double elementsPerSecond(const PortRecord& port);

// The input the engine proposes when the signal options give no dimensions: one symbol,
// that is k = floor(log2 M) bits (M the M-ary number, or the general constellation's point
// count), or one integer.
PortShape oneSymbolInput(const DialogParams& params);

}  // namespace qfengine
