#include "engine/model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/errors.h"
#include "engine/record_sizes_query.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/call_flags.h"
#include "quarnelflux/engine_services.h"
#include "quarnelflux/symbol_sizes.h"

namespace qfengine {
namespace {

// Sample-time indexes the engine gives the two ports, and the tasks they run in.
constexpr int32_t INPUT_SAMPLE_TIME_INDEX = 0;
constexpr int32_t OUTPUT_SAMPLE_TIME_INDEX = 1;
constexpr int32_t BASE_TASK = 0;
constexpr int32_t SLOW_TASK = 1;

Model& modelOf(BlockRecord* record) {
  return *static_cast<Model*>(record->engineInfo->engineContext);
}

void initPort(PortRecord& port, int32_t sampleTimeIndex) {
  port.width = -1;
  port.numDims = -1;
  port.dims = nullptr;
  port.frameData = FRAME_UNRESOLVED;
  port.sampleTime = -1.0;
  port.offset = 0.0;
  port.sampleTimeIndex = sampleTimeIndex;
  port.propagateDims = 1;
}

size_t elementBytes(int32_t dataTypeId) {
  switch (dataTypeId) {
    case TYPE_DOUBLE:
      return sizeof(double);
    case TYPE_INT32:
      return sizeof(int32_t);
    case TYPE_BOOLEAN:
      return 1;
    default:
      return 0;
  }
}

std::string vectorLabel(size_t index, const WorkVectorRecord& vector) {
  std::string label = "Work vector " + std::to_string(index);
  if (vector.name != nullptr) label += std::string(" (") + vector.name + ")";
  return label;
}

}  // namespace

PortShape oneSymbolInput(const DialogParams& params) {
  return PortShape{{valuesPerSymbol(params.code(PARAM_INPUT_TYPE), params.bitsPerSymbol())}};
}

Model::Model(std::shared_ptr<const Module> module, DialogParams params)
    : module_(std::move(module)),
      params_(std::move(params)),
      blockPath_("model/" + module_->name()),
      flagArray_(qfhost::makeScalar(0.0)) {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) paramList_[i] = params_.get(i);

  initPort(inputPort_, INPUT_SAMPLE_TIME_INDEX);
  initPort(outputPort_, OUTPUT_SAMPLE_TIME_INDEX);

  info_.simMode = SIM_MODE_NORMAL;
  info_.sampleHits = sampleHits_.data();
  info_.numTasks = 1;
  info_.stepKind = 0;
  info_.callDims = nullptr;
  info_.setInputPortDimensionInfo = recordInputDims;
  info_.setOutputPortDimensionInfo = recordOutputDims;
  info_.engineContext = this;

  record_.moduleName = module_->name().c_str();
  record_.blockPath = blockPath_.c_str();
  record_.numDialogParams = NUM_DIALOG_PARAMS;
  record_.dialogParams = paramList_.data();
  record_.paramAttributes = paramAttributes_.data();
  record_.setNumInputPorts = acceptInputPorts;
  record_.setNumInputPortsContext = this;
  record_.setNumOutputPorts = acceptOutputPorts;
  record_.setNumOutputPortsContext = this;
  record_.setNumWorkVectors = declareWorkVectors;
  record_.inputPorts = &inputPort_;
  record_.outputPorts = &outputPort_;
  record_.sampleTimeTask = sampleTimeTask_.data();
  record_.numSampleTimeTasks = static_cast<int32_t>(sampleTimeTask_.size());
  record_.engineInfo = &info_;
  vekRegisterRecord(&record_);
}

Model::~Model() {
  finishQuietly();
  vekUnregisterRecord(&record_);
}

std::unique_ptr<Model> Model::compile(std::shared_ptr<const Module> module, DialogParams params,
                                      const SignalOptions& signal) {
  std::unique_ptr<Model> model(new Model(std::move(module), std::move(params)));
  model->runSizesQuery();
  // The block leaves the input's frame setting open; the model around it decides.
  model->inputPort_.frameData = signal.frameData;
  if (signal.inputDims) model->proposeDims(CALL_INPUT_DIMS, *signal.inputDims);
  if (signal.outputDims) model->proposeDims(CALL_OUTPUT_DIMS, *signal.outputDims);
  if (!signal.inputDims && !signal.outputDims) {
    model->proposeDims(CALL_INPUT_DIMS, oneSymbolInput(model->params_));
  }
  model->proposeSampleTime(signal);
  model->directCall(CALL_CONFIGURE_SAMPLE_TIMES);
  model->directCall(CALL_WORK_WIDTHS);
  model->allocateWorkVectors();
  model->allocatePortSignals();
  model->assignTasks();
  model->compiled_ = true;
  return model;
}

void Model::runSizesQuery() {
  try {
    querySizesOfRecord(*module_, record_);
  } catch (const BlockError&) {
    failed_ = true;
    throw;
  }
  checkStatus();
  const int32_t expected = record_.sizes[SIZES_NUM_PARAMS];
  if (expected != NUM_DIALOG_PARAMS) {
    fail("The block expects " + std::to_string(expected) +
         " dialog parameters; the engine passes " + std::to_string(NUM_DIALOG_PARAMS) + ".");
  }
  if (!inputPortsDeclared_ || !outputPortsDeclared_) {
    fail(
        "The block stopped configuring its sizes without a message, before declaring its "
        "ports.");
  }
}

void Model::proposeDims(int32_t flag, const PortShape& shape) {
  proposalDims_ = shape.dims;
  if (proposalDims_.size() > static_cast<size_t>(MAX_PORT_DIMS)) {
    fail("The proposed port dimensions have more than " + std::to_string(MAX_PORT_DIMS) +
         " entries.");
  }
  int64_t width = 1;
  for (int32_t d : proposalDims_) {
    width *= d;
    if (width > INT32_MAX || width < INT32_MIN) {
      fail("The proposed port dimensions have more than 2147483647 elements.");
    }
  }
  proposal_ = DimsInfo{static_cast<int32_t>(width), static_cast<int32_t>(proposalDims_.size()),
                       proposalDims_.data(), nullptr};
  info_.callDims = &proposal_;
  record_.sizes[SIZES_CALL_PORT] = 0;
  directCall(flag);
  info_.callDims = nullptr;
}

void Model::proposeSampleTime(const SignalOptions& signal) {
  info_.callSampleTime = signal.sampleTime;
  info_.callOffset = signal.offset;
  record_.sizes[SIZES_CALL_PORT] = 0;
  directCall(signal.sampleTimePort == SampleTimePort::input ? CALL_INPUT_SAMPLE_TIME
                                                            : CALL_OUTPUT_SAMPLE_TIME);
}

void Model::allocateWorkVectors() {
  workData_.clear();
  workData_.reserve(workRecords_.size());
  for (size_t i = 0; i < workRecords_.size(); ++i) {
    WorkVectorRecord& vector = workRecords_[i];
    size_t element = elementBytes(vector.dataTypeId);
    if (element == 0) {
      fail(vectorLabel(i, vector) + " has the unknown type id " +
           std::to_string(vector.dataTypeId) + ".");
    }
    if (vector.complex != 0) element *= 2;
    if (vector.width < 0 || static_cast<size_t>(vector.width) > MAX_WORK_VECTOR_BYTES / element) {
      fail(vectorLabel(i, vector) + " has width " + std::to_string(vector.width) +
           ", which the engine cannot allocate.");
    }
    size_t bytes = static_cast<size_t>(vector.width) * element;
    // Zero-filled: the block's run-time state starts from zero.
    workData_.emplace_back(std::max<size_t>(1, (bytes + sizeof(double) - 1) / sizeof(double)), 0.0);
    vector.data = workData_.back().data();
  }
}

void Model::allocatePortSignals() {
  for (const PortRecord* port : {&inputPort_, &outputPort_}) {
    if (port->width < 0 || port->width > MAX_PORT_ELEMENTS) {
      fail(std::string(port == &inputPort_ ? "The input" : "The output") + " port width " +
           std::to_string(port->width) + " is more than the engine can allocate.");
    }
  }
  // Never an empty buffer, so that a port of width 0 still has a valid signal pointer.
  inputSignal_.assign(std::max<size_t>(1, inputWidth()), 0.0);
  outputSignal_.assign(std::max<size_t>(1, 2 * outputWidth()), 0.0);
  inputPort_.signal = inputSignal_.data();
  outputPort_.signal = outputSignal_.data();
}

void Model::assignTasks() {
  if (sampleBased()) {
    // The output runs at the base rate; the input at the slower rate of its symbols.
    info_.numTasks = 2;
    sampleTimeTask_ = {SLOW_TASK, BASE_TASK};
  } else {
    info_.numTasks = 1;
    sampleTimeTask_ = {BASE_TASK, BASE_TASK};
  }
}

void Model::start() {
  if (!compiled_ || started_ || failed_) throw std::logic_error("The model cannot start now.");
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
    std::copy(input.begin(), input.end(), inputSignal_.begin());
  }
  return step(inputHit);
}

std::span<const double> Model::step(bool inputHit) {
  requireRunning();
  sampleHits_[BASE_TASK] = 1;
  sampleHits_[SLOW_TASK] = inputHit ? 1 : 0;
  info_.stepKind = 1;
  directCall(CALL_OUTPUTS);
  return {outputSignal_.data(), 2 * outputWidth()};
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
  } restore{outputPort_, outputSignal_.data()};
  outputPort_.signal = output.data();
  step(inputHit, input);
}

void Model::tune(int paramIndex, qfhost::ArrayPtr value) {
  requireRunning();
  params_.set(paramIndex, std::move(value));
  paramList_[paramIndex] = params_.get(paramIndex);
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
  finished_ = true;
  BlockMethod slot = record_.methods.finish;
  if (slot == nullptr) return;
  const char* before = record_.errorStatus;
  qfhost::CallScope scope;
  runModuleCode([&] { slot(&record_); });
  if (record_.errorStatus != nullptr && record_.errorStatus != before) {
    throw BlockError(moduleMessage(record_.errorStatus));
  }
}

void Model::requireRunning() const {
  if (failed_) throw std::logic_error("The model has stopped after a block error.");
  if (!started_ || finished_) throw std::logic_error("The model is not running.");
}

void Model::directCall(int32_t flag) {
  zyGetPr(flagArray_.get())[0] = flag;
  zyArray* lhs[RECORD_LEFT_HAND + 1] = {};
  lhs[RECORD_LEFT_HAND] = reinterpret_cast<zyArray*>(&record_);
  const zyArray* rhs[FLAG_ARGUMENT + 1] = {};
  rhs[FLAG_ARGUMENT] = flagArray_.get();
  qfhost::CallScope scope;
  try {
    module_->call(-1, lhs, FLAG_ARGUMENT + 1, rhs);
  } catch (const BlockError&) {
    failed_ = true;
    throw;
  }
  checkStatus();
}

void Model::checkStatus() {
  if (record_.errorStatus != nullptr) fail(moduleMessage(record_.errorStatus));
  if (!refusal_.empty()) fail(refusal_);
}

void Model::fail(const std::string& message) {
  failed_ = true;
  throw BlockError(message);
}

int Model::refuse(std::string reason) {
  if (refusal_.empty()) refusal_ = std::move(reason);
  return 0;
}

int Model::acceptInputPorts(void* context, int32_t count) {
  auto& model = *static_cast<Model*>(context);
  if (count != 1) {
    return model.refuse("The engine gives the block one input port; the block asked for " +
                        std::to_string(count) + ".");
  }
  model.inputPortsDeclared_ = true;
  model.record_.sizes[SIZES_NUM_INPUT_PORTS] = count;
  return 1;
}

int Model::acceptOutputPorts(void* context, int32_t count) {
  auto& model = *static_cast<Model*>(context);
  if (count != 1) {
    return model.refuse("The engine gives the block one output port; the block asked for " +
                        std::to_string(count) + ".");
  }
  model.outputPortsDeclared_ = true;
  model.record_.sizes[SIZES_NUM_OUTPUT_PORTS] = count;
  return 1;
}

int Model::recordInputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  Model& model = modelOf(record);
  return model.recordDims(model.inputPort_, model.inputDims_, "input", port, dims);
}

int Model::recordOutputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  Model& model = modelOf(record);
  return model.recordDims(model.outputPort_, model.outputDims_, "output", port, dims);
}

int Model::recordDims(PortRecord& port, std::vector<int32_t>& storage, const char* which,
                      int32_t portIndex, const DimsInfo* dims) {
  if (portIndex != 0) {
    return refuse(std::string("The block set dimensions on ") + which + " port " +
                  std::to_string(portIndex) + ", which does not exist.");
  }
  if (dims == nullptr || dims->numDims < -1 || dims->numDims > MAX_PORT_DIMS ||
      (dims->numDims > 0 && dims->dims == nullptr)) {
    return refuse(std::string("The block set an unreadable dimension list on the ") + which +
                  " port.");
  }
  // Copied before the old list is replaced: the proposal may point into it.
  std::vector<int32_t> copy;
  if (dims->numDims > 0) copy.assign(dims->dims, dims->dims + dims->numDims);
  storage.swap(copy);
  port.width = dims->width;
  port.numDims = dims->numDims;
  port.dims = storage.empty() ? nullptr : storage.data();
  return 1;
}

int Model::declareWorkVectors(BlockRecord* record, int32_t count) {
  Model& model = modelOf(record);
  if (count == -1) {  // not yet known: settled by the work-widths call
    model.workRecords_.clear();
    record->workVectors = nullptr;
    record->numWorkVectors = -1;
    return 1;
  }
  if (count < 0 || count > MAX_WORK_VECTORS) {
    return model.refuse("The block asked for " + std::to_string(count) +
                        " work vectors; the engine gives at most " +
                        std::to_string(MAX_WORK_VECTORS) + ".");
  }
  model.workRecords_.assign(static_cast<size_t>(count), WorkVectorRecord{});
  record->workVectors = model.workRecords_.empty() ? nullptr : model.workRecords_.data();
  record->numWorkVectors = count;
  return 1;
}

}  // namespace qfengine
