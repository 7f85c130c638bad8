/*
 * Owns a block record together with the storage it points to, and answers the callbacks through
 * which a block declares its ports, dimensions and work vectors. The block calls static entries,
 * which find the carrier through a context pointer or the record's engine information and pass the
 * call to it. A refused declaration returns 0 and leaves its reason to be read later. The allocate
 * methods come after the declarations, since they size storage from the widths and counts held at
 * that moment.
 */
#include "engine/record_carrier.h"

#include <algorithm>

#include "quarnelflux/engine_services.h"

namespace qfengine {
namespace {

void openPort(PortRecord& port, int32_t sampleTimeIndex) {
  port.width = -1;
  port.numDims = -1;
  port.dims = nullptr;
  port.frameData = FRAME_UNRESOLVED;
  port.sampleTime = -1.0;
  port.offset = 0.0;
  port.sampleTimeIndex = sampleTimeIndex;
  port.propagateDims = 1;
}

// A vector at index 2 named "state" becomes "Work vector 2 (state)"; a null name leaves out the
// parentheses.
std::string vectorLabel(size_t index, const WorkVectorRecord& vector) {
  std::string label = "Work vector " + std::to_string(index);
  if (vector.name != nullptr) label += std::string(" (") + vector.name + ")";
  return label;
}

}  // namespace

RecordCarrier::RecordCarrier(std::string moduleName, std::string blockPath, WorkStorage storage)
    : moduleName_(std::move(moduleName)), blockPath_(std::move(blockPath)), storage_(storage) {
  openPort(ports_[0], INPUT_SAMPLE_TIME_INDEX);
  openPort(ports_[1], OUTPUT_SAMPLE_TIME_INDEX);

  info_.simMode = SIM_MODE_NORMAL;
  info_.sampleHits = sampleHits_.data();
  info_.numTasks = 1;
  info_.stepKind = 0;
  info_.callDims = nullptr;
  info_.setInputPortDimensionInfo = inputDimsEntry;
  info_.setOutputPortDimensionInfo = outputDimsEntry;
  info_.engineContext = this;

  // From here on the record holds bare pointers into this object's own members, so the carrier
  // must stay at one address. With copying deleted and no move declared, it does.
  record_.moduleName = moduleName_.c_str();
  record_.blockPath = blockPath_.c_str();
  record_.setNumInputPorts = acceptInputPorts;
  record_.setNumInputPortsContext = this;
  record_.setNumOutputPorts = acceptOutputPorts;
  record_.setNumOutputPortsContext = this;
  record_.setNumWorkVectors = declareWorkVectors;
  record_.inputPorts = &ports_[0];
  record_.outputPorts = &ports_[1];
  record_.sampleTimeTask = sampleTimeTask_.data();
  record_.numSampleTimeTasks = static_cast<int32_t>(sampleTimeTask_.size());
  record_.engineInfo = &info_;
  // Registered last, so that a lookup finds the record already filled in.
  vekRegisterRecord(&record_);
}

RecordCarrier::~RecordCarrier() {
  // The members are destroyed only after this body, so the record leaves the registry while its
  // pointers still hold.
  vekUnregisterRecord(&record_);
}

void RecordCarrier::setParams(std::vector<const zyArray*> params) {
  paramList_ = std::move(params);
  // At least one attribute word is kept, so that paramAttributes points at real storage even for
  // an empty list.
  paramAttributes_.assign(std::max<size_t>(1, paramList_.size()), 0);
  record_.numDialogParams = static_cast<int32_t>(paramList_.size());
  record_.dialogParams = paramList_.empty() ? nullptr : paramList_.data();
  record_.paramAttributes = paramAttributes_.data();
}

RecordCarrier& RecordCarrier::of(BlockRecord* record) {
  return *static_cast<RecordCarrier*>(record->engineInfo->engineContext);
}

std::string RecordCarrier::allocateWorkVectors() {
  // Frees what an earlier call allocated, so data pointers taken from it no longer hold.
  wholeDoubles_.clear();
  exactBytes_.clear();
  for (size_t i = 0; i < workRecords_.size(); ++i) {
    WorkVectorRecord& vector = workRecords_[i];
    const size_t entry = workEntryBytes(vector);
    if (entry == 0) {
      return vectorLabel(i, vector) + " has the unknown type id " +
             std::to_string(vector.dataTypeId) + ".";
    }
    // Dividing the limit avoids a product that could overflow: entries of 8 bytes allow a width up
    // to 33554432. Negative widths are caught first, because the cast would turn them into huge
    // ones.
    if (vector.width < 0 || static_cast<size_t>(vector.width) > MAX_WORK_VECTOR_BYTES / entry) {
      return vectorLabel(i, vector) + " has width " + std::to_string(vector.width) +
             ", which the engine cannot allocate.";
    }
    const size_t bytes = static_cast<size_t>(vector.width) * entry;
    if (storage_ == WorkStorage::exactBytes) {
      exactBytes_.push_back(std::make_unique<unsigned char[]>(bytes));
      vector.data = exactBytes_.back().get();
    } else {
      // Rounds up to whole doubles: 9 entries of one byte take (9 + 7) / 8 = 2, and 0 bytes still
      // take 1.
      const size_t doubles = std::max<size_t>(1, (bytes + sizeof(double) - 1) / sizeof(double));
      wholeDoubles_.push_back(std::make_unique<double[]>(doubles));
      vector.data = wholeDoubles_.back().get();
    }
  }
  return {};
}

std::string RecordCarrier::allocatePortSignals() {
  for (const PortRecord* port : {&ports_[0], &ports_[1]}) {
    // The dimension entries store a width unchecked, so its range is settled here. A port still at
    // the -1 it was opened with is refused too.
    if (port->width < 0 || port->width > MAX_PORT_ELEMENTS) {
      return std::string(port == &ports_[0] ? "The input" : "The output") + " port width " +
             std::to_string(port->width) + " is more than the engine can allocate.";
    }
  }
  inputSignal_.assign(std::max<size_t>(1, portWidth(ports_[0])), 0.0);
  // Each output element is a re, im pair, so a width of 3 takes 6 doubles here but 3 for the
  // input.
  outputSignal_.assign(std::max<size_t>(1, 2 * portWidth(ports_[1])), 0.0);
  ports_[0].signal = inputSignal_.data();
  ports_[1].signal = outputSignal_.data();
  return {};
}

// Depends on the frameData the input port holds at the time of the call. Sample-based input gives
// tasks 1 and 0, so numTasks becomes 2; any other value, unresolved included, puts both ports in
// task 0 and makes it 1.
void RecordCarrier::assignTasks() {
  if (ports_[0].frameData == FRAME_SAMPLE_BASED) {
    setPortTasks(SLOW_TASK, BASE_TASK);
  } else {
    setPortTasks(BASE_TASK, BASE_TASK);
  }
}

void RecordCarrier::setPortTasks(int32_t inputTask, int32_t outputTask) {
  sampleTimeTask_ = {inputTask, outputTask};
  info_.numTasks = std::max(inputTask, outputTask) + 1;
}

// Keeps the first reason and drops later ones. The 0 it returns is the entries' own failure value,
// so they can return its result directly.
int RecordCarrier::refuse(std::string reason) {
  if (refusal_.empty()) refusal_ = std::move(reason);
  return 0;
}

int RecordCarrier::acceptPorts(const char* which, int32_t count, int entry, bool& declared) {
  if (count != 1) {
    return refuse(std::string("The engine gives the block one ") + which +
                  " port; the block asked for " + std::to_string(count) + ".");
  }
  declared = true;
  record_.sizes[entry] = count;
  return 1;
}

int RecordCarrier::acceptInputPorts(void* context, int32_t count) {
  auto& carrier = *static_cast<RecordCarrier*>(context);
  return carrier.acceptPorts("input", count, SIZES_NUM_INPUT_PORTS, carrier.inputPortsDeclared_);
}

int RecordCarrier::acceptOutputPorts(void* context, int32_t count) {
  auto& carrier = *static_cast<RecordCarrier*>(context);
  return carrier.acceptPorts("output", count, SIZES_NUM_OUTPUT_PORTS, carrier.outputPortsDeclared_);
}

int RecordCarrier::inputDimsEntry(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  return of(record).recordInputDims(port, dims);
}

int RecordCarrier::outputDimsEntry(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  return of(record).recordOutputDims(port, dims);
}

int RecordCarrier::recordInputDims(int32_t port, const DimsInfo* dims) {
  return recordDims(0, port, dims);
}

int RecordCarrier::recordOutputDims(int32_t port, const DimsInfo* dims) {
  return recordDims(1, port, dims);
}

int RecordCarrier::recordDims(int which, int32_t port, const DimsInfo* dims) {
  const char* kind = which == 0 ? "input" : "output";
  if (port != 0) {
    return refuse(std::string("The block set dimensions on ") + kind + " port " +
                  std::to_string(port) + ", which does not exist.");
  }
  // A numDims of -1 or 0 passes without a list. A refusal comes before anything is stored, so the
  // port keeps its earlier dimensions.
  if (dims == nullptr || dims->numDims < -1 || dims->numDims > MAX_PORT_DIMS ||
      (dims->numDims > 0 && dims->dims == nullptr)) {
    return refuse(std::string("The block set an unreadable dimension list on the ") + kind +
                  " port.");
  }
  // Copied before the old list is replaced: the proposal may point into it.
  std::vector<int32_t> copy;
  if (dims->numDims > 0) copy.assign(dims->dims, dims->dims + dims->numDims);
  // The old list moves into the local and is freed on return, so record.dims has to be pointed at
  // the new one below.
  dims_[which].swap(copy);
  PortRecord& record = ports_[which];
  record.width = dims->width;
  record.numDims = dims->numDims;
  record.dims = dims_[which].empty() ? nullptr : dims_[which].data();
  return 1;
}

int RecordCarrier::declareWorkVectors(BlockRecord* record, int32_t count) {
  RecordCarrier& carrier = of(record);
  if (count == -1) {  // not yet known: settled by the work-widths call
    carrier.workRecords_.clear();
    record->workVectors = nullptr;
    record->numWorkVectors = -1;
    return 1;
  }
  if (count < 0 || count > MAX_WORK_VECTORS) {
    return carrier.refuse("The block asked for " + std::to_string(count) +
                          " work vectors; the engine gives at most " +
                          std::to_string(MAX_WORK_VECTORS) + ".");
  }
  // Each accepted count starts from blank records, so whatever an earlier declaration set is gone,
  // and storage has to be allocated afresh.
  carrier.workRecords_.assign(static_cast<size_t>(count), WorkVectorRecord{});
  record->workVectors = carrier.workRecords_.empty() ? nullptr : carrier.workRecords_.data();
  record->numWorkVectors = count;
  return 1;
}

}  // namespace qfengine
