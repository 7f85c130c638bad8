#include "fuzz/record_engine.h"

#include <algorithm>

#include "engine/errors.h"
#include "engine/model.h"
#include "engine/record_sizes_query.h"
#include "fuzz/loaded_module.h"
#include "host/call_scope.h"
#include "quarnelflux/call_flags.h"
#include "quarnelflux/engine_services.h"

namespace qffuzz {
namespace {

size_t elementBytes(const WorkVectorRecord& vector) {
  size_t bytes = 0;
  switch (vector.dataTypeId) {
    case TYPE_DOUBLE:
      bytes = sizeof(double);
      break;
    case TYPE_INT32:
      bytes = sizeof(int32_t);
      break;
    case TYPE_BOOLEAN:
      bytes = 1;
      break;
    default:
      return 0;
  }
  return vector.complex != 0 ? 2 * bytes : bytes;
}

void openPort(PortRecord& port, int32_t sampleTimeIndex) {
  port.width = -1;
  port.numDims = -1;
  port.frameData = FRAME_UNRESOLVED;
  port.sampleTime = -1.0;
  port.sampleTimeIndex = sampleTimeIndex;
  port.propagateDims = 1;
}

}  // namespace

RecordEngine::RecordEngine(std::shared_ptr<const qfengine::Module> module,
                           qfengine::DialogParams params)
    : module_(std::move(module)), params_(std::move(params)), flag_(qfhost::makeScalar(0.0)) {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) paramList_[i] = params_.get(i);
  openPort(ports_[0], 0);
  openPort(ports_[1], 1);
  info_.sampleHits = sampleHits_.data();
  info_.numTasks = 2;
  info_.setInputPortDimensionInfo = recordInputDims;
  info_.setOutputPortDimensionInfo = recordOutputDims;
  info_.engineContext = this;
  record_.moduleName = "quarnelflux";
  record_.blockPath = "fuzz/quarnelflux";
  record_.numDialogParams = NUM_DIALOG_PARAMS;
  record_.dialogParams = paramList_.data();
  record_.paramAttributes = attributes_.data();
  record_.setNumInputPorts = acceptInputPorts;
  record_.setNumInputPortsContext = this;
  record_.setNumOutputPorts = acceptOutputPorts;
  record_.setNumOutputPortsContext = this;
  record_.setNumWorkVectors = declareWorkVectors;
  record_.sampleTimeTask = sampleTimeTask_.data();
  record_.numSampleTimeTasks = 2;
  record_.engineInfo = &info_;
  vekRegisterRecord(&record_);
}

RecordEngine::~RecordEngine() {
  vekUnregisterRecord(&record_);
}

bool RecordEngine::query() {
  try {
    qfengine::querySizesOfRecord(*module_, record_);
  } catch (const qfengine::BlockError&) {
    return false;
  }
  return record_.errorStatus == nullptr && !refused_ && record_.inputPorts != nullptr &&
         record_.outputPorts != nullptr;
}

bool RecordEngine::call(int32_t flag) {
  zyGetPr(flag_.get())[0] = flag;
  zyArray* lhs[2] = {nullptr, reinterpret_cast<zyArray*>(&record_)};
  const zyArray* rhs[4] = {nullptr, nullptr, nullptr, flag_.get()};
  qfhost::CallScope scope;
  try {
    module_->call(-1, lhs, 4, rhs);
  } catch (const qfengine::BlockError&) {
    fail("a direct call raised instead of storing its message");
  }
  return record_.errorStatus == nullptr && !refused_;
}

bool RecordEngine::allocate() {
  workData_.clear();
  for (WorkVectorRecord& vector : work_) {
    const size_t element = elementBytes(vector);
    if (element == 0 || vector.width < 0 ||
        static_cast<size_t>(vector.width) > qfengine::MAX_WORK_VECTOR_BYTES / element) {
      return false;
    }
    // Exactly the bytes declared, so that the sanitizer sees a write one element past the
    // end even of a one-byte vector (zero bytes still give a distinct pointer).
    const size_t bytes = static_cast<size_t>(vector.width) * element;
    workData_.emplace_back(new unsigned char[bytes]());
    vector.data = workData_.back().get();
  }
  for (const PortRecord& port : ports_) {
    if (port.width < 0 || port.width > qfengine::MAX_PORT_ELEMENTS) return false;
  }
  inputSignal_.assign(std::max<int32_t>(1, ports_[0].width), 0.0);
  outputSignal_.assign(std::max<int32_t>(1, 2 * ports_[1].width), 0.0);
  ports_[0].signal = inputSignal_.data();
  ports_[1].signal = outputSignal_.data();
  const bool sampleBased = ports_[0].frameData == FRAME_SAMPLE_BASED;
  sampleTimeTask_ = sampleBased ? std::array<int32_t, 2>{1, 0} : std::array<int32_t, 2>{0, 0};
  allocated_ = snapshot();
  return true;
}

bool RecordEngine::layoutUnchanged() const {
  return snapshot() == allocated_ && ports_[0].signal == inputSignal_.data() &&
         ports_[1].signal == outputSignal_.data();
}

bool RecordEngine::tune(int index, qfhost::ArrayPtr value) {
  params_.set(index, std::move(value));
  paramList_[index] = params_.get(index);
  return call(CALL_CHECK_PARAMETERS) && call(CALL_PROCESS_PARAMETERS);
}

RecordEngine::Snapshot RecordEngine::snapshot() const {
  Snapshot s;
  s.widths = {ports_[0].width, ports_[0].numDims, ports_[1].width, ports_[1].numDims};
  for (const WorkVectorRecord& v : work_) s.vectorWidths.push_back(v.width);
  s.workVectors = record_.workVectors;
  return s;
}

RecordEngine& RecordEngine::of(BlockRecord* record) {
  return *static_cast<RecordEngine*>(record->engineInfo->engineContext);
}

int RecordEngine::acceptInputPorts(void* context, int32_t count) {
  auto& engine = *static_cast<RecordEngine*>(context);
  if (count != 1) return engine.refused_ = true, 0;
  engine.record_.inputPorts = &engine.ports_[0];
  return 1;
}

int RecordEngine::acceptOutputPorts(void* context, int32_t count) {
  auto& engine = *static_cast<RecordEngine*>(context);
  if (count != 1) return engine.refused_ = true, 0;
  engine.record_.outputPorts = &engine.ports_[1];
  return 1;
}

int RecordEngine::recordInputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  return of(record).recordDims(0, port, dims);
}

int RecordEngine::recordOutputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  return of(record).recordDims(1, port, dims);
}

int RecordEngine::recordDims(int which, int32_t port, const DimsInfo* dims) {
  if (port != 0 || dims == nullptr || dims->numDims < -1 ||
      dims->numDims > qfengine::MAX_PORT_DIMS || (dims->numDims > 0 && dims->dims == nullptr)) {
    refused_ = true;
    return 0;
  }
  // Copied first: the proposal may point into the list it replaces.
  std::vector<int32_t> copy;
  if (dims->numDims > 0) copy.assign(dims->dims, dims->dims + dims->numDims);
  dims_[which].swap(copy);
  PortRecord& record = ports_[which];
  record.width = dims->width;
  record.numDims = dims->numDims;
  record.dims = dims_[which].empty() ? nullptr : dims_[which].data();
  return 1;
}

int RecordEngine::declareWorkVectors(BlockRecord* record, int32_t count) {
  RecordEngine& engine = of(record);
  if (count == -1) {
    engine.work_.clear();
    record->workVectors = nullptr;
    record->numWorkVectors = -1;
    return 1;
  }
  if (count < 0 || count > qfengine::MAX_WORK_VECTORS) return engine.refused_ = true, 0;
  engine.work_.assign(static_cast<size_t>(count), WorkVectorRecord{});
  record->workVectors = engine.work_.empty() ? nullptr : engine.work_.data();
  record->numWorkVectors = count;
  return 1;
}

}  // namespace qffuzz
