#include "engine/model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/direct_call.h"
#include "engine/errors.h"
#include "engine/record_sizes_query.h"
#include "engine/value_copy.h"
#include "quarnelflux/call_flags.h"
#include "quarnelflux/symbol_sizes.h"

namespace qfengine {

PortShape oneSymbolInput(const DialogParams& params) {
  return PortShape{{valuesPerSymbol(params.code(PARAM_INPUT_TYPE), params.bitsPerSymbol())}};
}

// Members initialise in declaration order: flag_ points into flagArray_, and carrier_ takes the
// name from module_, since the parameter has been moved from by then.
Model::Model(std::shared_ptr<const Module> module, DialogParams params)
    : module_(std::move(module)),
      params_(std::move(params)),
      flagArray_(qfhost::makeScalar(0.0)),
      flag_(zyGetPr(flagArray_.get())),
      carrier_(module_->name(), "model/" + module_->name()) {
  // The list holds bare pointers to arrays that params_ owns, so params_ must outlive their use
  // and tune has to pass on each new pointer.
  std::vector<const zyArray*> list(NUM_DIALOG_PARAMS);
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) list[static_cast<size_t>(i)] = params_.get(i);
  carrier_.setParams(std::move(list));
}

// The body runs before the members are destroyed, so module_ still keeps the code of the finish
// slot loaded.
Model::~Model() {
  finishQuietly();
}

std::unique_ptr<Model> Model::compile(std::shared_ptr<const Module> module, DialogParams params,
                                      const SignalOptions& signal) {
  std::unique_ptr<Model> model(new Model(std::move(module), std::move(params)));
  model->runSizesQuery();
  // The block leaves the input's frame setting open; the model around it decides.
  model->carrier_.input().frameData = signal.frameData;
  if (signal.inputDims) model->proposeDims(CALL_INPUT_DIMS, *signal.inputDims);
  if (signal.outputDims) model->proposeDims(CALL_OUTPUT_DIMS, *signal.outputDims);
  // One symbol is proposed only when neither side has dimensions; an output proposal alone goes to
  // the block without an input one.
  if (!signal.inputDims && !signal.outputDims) {
    model->proposeDims(CALL_INPUT_DIMS, oneSymbolInput(model->params_));
  }
  model->proposeSampleTime(signal);
  model->directCall(CALL_CONFIGURE_SAMPLE_TIMES);
  model->directCall(CALL_WORK_WIDTHS);
  std::string reason = model->carrier_.allocateWorkVectors();
  if (reason.empty()) reason = model->carrier_.allocatePortSignals();
  // failed_ is set by hand because fail() would throw a plain BlockError and lose the
  // CapacityError type.
  if (!reason.empty()) {
    model->failed_ = true;
    throw CapacityError(reason);
  }
  model->carrier_.assignTasks();
  model->compiled_ = true;
  return model;
}

void Model::runSizesQuery() {
  try {
    querySizesOfRecord(*module_, carrier_.record());
  } catch (const BlockError&) {
    failed_ = true;
    throw;
  }
  // Checked first, so that the block's own message wins over the engine's complaints about
  // parameter count and ports.
  checkStatus();
  const int32_t expected = carrier_.record().sizes[SIZES_NUM_PARAMS];
  if (expected != NUM_DIALOG_PARAMS) {
    fail("The block expects " + std::to_string(expected) +
         " dialog parameters; the engine passes " + std::to_string(NUM_DIALOG_PARAMS) + ".");
  }
  if (!carrier_.portsDeclared()) {
    fail(
        "The block stopped configuring its sizes without a message, before declaring its "
        "ports.");
  }
}

void Model::proposeDims(int32_t flag, const PortShape& shape) {
  // Copied into a member because proposal_ keeps a pointer to the dimensions while the block reads
  // them.
  proposalDims_ = shape.dims;
  if (proposalDims_.size() > static_cast<size_t>(MAX_PORT_DIMS)) {
    fail("The proposed port dimensions have more than " + std::to_string(MAX_PORT_DIMS) +
         " entries.");
  }
  // Testing after each factor keeps the product within int64: 65536 x 65536 gives 4294967296 and
  // is refused at once. An empty list gives width 1.
  int64_t width = 1;
  for (int32_t d : proposalDims_) {
    width *= d;
    if (width > INT32_MAX || width < INT32_MIN) {
      fail("The proposed port dimensions have more than 2147483647 elements.");
    }
  }
  proposal_ = DimsInfo{static_cast<int32_t>(width), static_cast<int32_t>(proposalDims_.size()),
                       proposalDims_.data(), nullptr};
  carrier_.info().callDims = &proposal_;
  carrier_.record().sizes[SIZES_CALL_PORT] = 0;
  directCall(flag);
  carrier_.info().callDims = nullptr;
}

void Model::proposeSampleTime(const SignalOptions& signal) {
  // A sample rate describes the output, so it goes to the output port whatever sampleTimePort
  // says. With width 4, one sample an element and a rate of 8000, the sample time is 4 / 8000 =
  // 0.0005.
  const bool onInput = !signal.outputSampleRate && signal.sampleTimePort == SampleTimePort::input;
  carrier_.info().callSampleTime =
      signal.outputSampleRate ? static_cast<double>(carrier_.output().width) *
                                    signal.samplesPerOutputElement / *signal.outputSampleRate
                              : signal.sampleTime;
  carrier_.info().callOffset = signal.offset;
  carrier_.record().sizes[SIZES_CALL_PORT] = 0;
  directCall(onInput ? CALL_INPUT_SAMPLE_TIME : CALL_OUTPUT_SAMPLE_TIME);
}

// Width 100 over 0.01 s gives 10000. A zero sample time gives infinity or NaN and a negative one a
// negative rate, and these come back as NaN.
double elementsPerSecond(const PortRecord& port) {
  const double rate = static_cast<double>(port.width) / port.sampleTime;
  return port.width > 0 && rate > 0.0 && std::isfinite(rate) ? rate : NAN;
}

void Model::start() {
  if (!compiled_ || started_ || failed_) throw std::logic_error("The model cannot start now.");
  // Set before the calls, so that finish still reaches the finish slot when one of them fails.
  started_ = true;
  directCall(CALL_INITIALIZE_CONDITIONS);
  directCall(CALL_START);
}

std::span<const double> Model::step(bool inputHit, std::span<const double> input) {
  requireRunning();
  if (inputHit) {
    if (input.size() != inputWidth()) {
      throw std::invalid_argument("An input frame must hold " + std::to_string(inputWidth()) +
                                  " values.");
    }
    copyValues(input, carrier_.inputSignal().data());
  }
  runStep(inputHit);
  return carrier_.outputSignal();
}

std::span<const double> Model::step(bool inputHit) {
  requireRunning();
  runStep(inputHit);
  return carrier_.outputSignal();
}

void Model::runStep(bool inputHit) {
  carrier_.sampleHits()[BASE_TASK] = 1;
  carrier_.sampleHits()[SLOW_TASK] = inputHit ? 1 : 0;
  carrier_.info().stepKind = 1;
  directCall(CALL_OUTPUTS);
}

void Model::stepInto(bool inputHit, std::span<const double> input, std::span<double> output) {
  if (output.size() != 2 * outputWidth()) {
    throw std::invalid_argument("An output frame must hold " + std::to_string(2 * outputWidth()) +
                                " values.");
  }
  // The port points at the caller's memory for this one call, and back at its own buffer
  // however the call ends.
  struct PortRestore {
    PortRecord& port;
    double* own;
    ~PortRestore() { port.signal = own; }
  } restore{carrier_.output(), carrier_.outputSignal().data()};
  carrier_.output().signal = output.data();
  // The span step returns views the port's own buffer, not `output`, so it is dropped.
  step(inputHit, input);
}

void Model::tune(int paramIndex, qfhost::ArrayPtr value) {
  requireRunning();
  // Setting the value releases the array the record points at, so setParam must follow before the
  // block is called. A value the block rejects stays in params_, with the model stopped.
  params_.set(paramIndex, std::move(value));
  carrier_.setParam(paramIndex, params_.get(paramIndex));
  directCall(CALL_CHECK_PARAMETERS);
  directCall(CALL_PROCESS_PARAMETERS);
}

void Model::finishQuietly() {
  try {
    finish();
  } catch (...) {
    // Dropped: see the declaration.
  }
}

void Model::finish() {
  if (!started_ || finished_) return;
  // Set before the slot runs, so that a slot that throws is not called again by the destructor.
  finished_ = true;
  BlockRecord& record = carrier_.record();
  BlockMethod slot = record.methods.finish;
  if (slot == nullptr) return;
  // An earlier error may still stand in the record; comparing pointers reports only a message the
  // slot stored itself.
  const char* before = record.errorStatus;
  qfhost::CallScope scope;
  runModuleCode([&] { slot(&record); });
  if (record.errorStatus != nullptr && record.errorStatus != before) {
    throw BlockError(moduleMessage(record.errorStatus));
  }
}

void Model::refuseNotRunning() const {
  if (failed_) throw std::logic_error("The model has stopped after a block error.");
  throw std::logic_error("The model is not running.");
}

void Model::directCall(int32_t flag) {
  *flag_ = flag;
  try {
    qfengine::directCall(*module_, carrier_.record(), flagArray_.get());
  } catch (const BlockError&) {
    failed_ = true;
    throw;
  }
  checkStatus();
}

// A message stored by the block takes precedence over the carrier's refusal.
void Model::failStatus() {
  if (carrier_.record().errorStatus != nullptr) {
    fail(moduleMessage(carrier_.record().errorStatus));
  }
  fail(carrier_.refusal());
}

void Model::fail(const std::string& message) {
  failed_ = true;
  throw BlockError(message);
}

}  // namespace qfengine
