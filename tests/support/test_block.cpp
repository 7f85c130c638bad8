#include "support/test_block.h"

#include <cstring>

#include "block/rules/work_widths.h"

namespace qftest {

Param Param::column(std::vector<double> values) {
  size_t n = values.size();
  return Param(n, 1, std::move(values));
}

std::array<Param, NUM_DIALOG_PARAMS> defaultParams() {
  return {Param(16.0), Param(INPUT_BIT),     Param(ORDER_GRAY),    Param(POWER_AVERAGE),
          Param(2.0),  Param(1.0),           Param(1.0),           Param(0.0),
          Param(1.0),  Param({1, 0, -1, 0}), Param({0, 1, 0, -1}), Param(SCHEME_QAM)};
}

namespace {

int acceptPortCount(void* context, int32_t count) {
  auto* entry = static_cast<int32_t*>(context);
  *entry = count;
  return 1;
}

qfhost::ArrayPtr makeArray(const Param& param) {
  qfhost::ArrayPtr array(zyCreateNumericMatrix(param.rows, param.columns, param.classId,
                                               param.complex ? ZY_COMPLEX : ZY_REAL));
  size_t count = param.rows * param.columns;
  void* data = zyGetData(array.get());
  for (size_t i = 0; i < count && i < param.values.size(); ++i) {
    double v = param.values[i];
    switch (param.classId) {
      case ZY_DOUBLE_CLASS:
        static_cast<double*>(data)[i] = v;
        break;
      case ZY_SINGLE_CLASS:
        static_cast<float*>(data)[i] = static_cast<float>(v);
        break;
      case ZY_INT32_CLASS:
        static_cast<int32_t*>(data)[i] = static_cast<int32_t>(v);
        break;
      default:
        static_cast<unsigned char*>(data)[i] = static_cast<unsigned char>(v);
        break;
    }
  }
  zySetSparse(array.get(), param.sparse);
  return array;
}

}  // namespace

TestBlock::TestBlock(std::array<Param, NUM_DIALOG_PARAMS> params) {
  for (const Param& p : params) arrays_.push_back(makeArray(p));
  rebuildParamList();
  attributes_.assign(NUM_DIALOG_PARAMS, 0);

  record_.moduleName = "quarnelflux";
  record_.blockPath = "model/quarnelflux";
  record_.paramAttributes = attributes_.data();
  record_.setNumInputPorts = acceptPortCount;
  record_.setNumInputPortsContext = &record_.sizes[SIZES_NUM_INPUT_PORTS];
  record_.setNumOutputPorts = acceptPortCount;
  record_.setNumOutputPortsContext = &record_.sizes[SIZES_NUM_OUTPUT_PORTS];
  record_.setNumWorkVectors = setNumWorkVectors;
  record_.inputPorts = &ports_[0];
  record_.outputPorts = &ports_[1];
  record_.sampleTimeTask = sampleTimeTask_.data();
  record_.numSampleTimeTasks = static_cast<int32_t>(sampleTimeTask_.size());
  record_.engineInfo = &info_;

  info_.simMode = SIM_MODE_NORMAL;
  info_.sampleHits = sampleHits_.data();
  info_.numTasks = static_cast<int32_t>(sampleHits_.size());
  info_.stepKind = 1;
  info_.setInputPortDimensionInfo = recordInputDims;
  info_.setOutputPortDimensionInfo = recordOutputDims;
  info_.engineContext = this;

  for (int i = 0; i < 2; ++i) {
    PortRecord& port = ports_[i];
    port.width = -1;
    port.numDims = -1;
    port.frameData = FRAME_BASED;
    port.sampleTime = -1.0;
    port.sampleTimeIndex = i;
    port.propagateDims = 1;
  }
  ports_[1].complex = 1;
}

TestBlock::~TestBlock() = default;

void TestBlock::rebuildParamList() {
  paramList_.clear();
  for (auto& array : arrays_) paramList_.push_back(array.get());
  record_.dialogParams = paramList_.data();
  record_.numDialogParams = static_cast<int32_t>(paramList_.size());
}

void TestBlock::setParam(int index, const Param& value) {
  arrays_.at(index) = makeArray(value);
  rebuildParamList();
}

void TestBlock::setParamCount(int count) {
  while (static_cast<int>(arrays_.size()) > count) arrays_.pop_back();
  while (static_cast<int>(arrays_.size()) < count) arrays_.push_back(makeArray(Param(1.0)));
  rebuildParamList();
}

void TestBlock::storeDims(PortRecord& port, std::vector<int32_t>& storage, const DimsInfo& dims) {
  storage.clear();
  for (int32_t i = 0; i < dims.numDims && dims.dims != nullptr; ++i)
    storage.push_back(dims.dims[i]);
  port.width = dims.width;
  port.numDims = dims.numDims;
  port.dims = storage.data();
}

int TestBlock::recordInputDims(BlockRecord* record, int32_t, const DimsInfo* dims) {
  auto* self = static_cast<TestBlock*>(record->engineInfo->engineContext);
  if (self->dimsAnswer == 0) return 0;
  self->storeDims(self->ports_[0], self->inputDims_, *dims);
  return self->dimsAnswer;
}

int TestBlock::recordOutputDims(BlockRecord* record, int32_t, const DimsInfo* dims) {
  auto* self = static_cast<TestBlock*>(record->engineInfo->engineContext);
  if (self->dimsAnswer == 0) return 0;
  self->storeDims(self->ports_[1], self->outputDims_, *dims);
  return self->dimsAnswer;
}

namespace {

int32_t widthOf(const std::vector<int32_t>& dims) {
  int32_t width = 1;
  for (int32_t d : dims) width *= d;
  return width;
}

}  // namespace

void TestBlock::setInputDims(std::vector<int32_t> dims) {
  int32_t d[2] = {dims.at(0), dims.size() > 1 ? dims[1] : 0};
  storeDims(ports_[0], inputDims_,
            DimsInfo{widthOf(dims), static_cast<int32_t>(dims.size()), d, nullptr});
}

void TestBlock::setOutputDims(std::vector<int32_t> dims) {
  int32_t d[2] = {dims.at(0), dims.size() > 1 ? dims[1] : 0};
  storeDims(ports_[1], outputDims_,
            DimsInfo{widthOf(dims), static_cast<int32_t>(dims.size()), d, nullptr});
}

void TestBlock::removeDimensionEntries() {
  info_.setInputPortDimensionInfo = nullptr;
  info_.setOutputPortDimensionInfo = nullptr;
}

int TestBlock::setNumWorkVectors(BlockRecord* record, int32_t count) {
  auto* self = static_cast<TestBlock*>(record->engineInfo->engineContext);
  if (count < 0) {
    record->numWorkVectors = -1;
    return 1;
  }
  self->workRecords_.assign(count, WorkVectorRecord{});
  record->workVectors = self->workRecords_.data();
  record->numWorkVectors = count;
  return 1;
}

bool TestBlock::declareWorkVectors() {
  mdlSetWorkWidths(&record_);
  if (record_.errorStatus != nullptr) return false;
  workData_.clear();
  for (WorkVectorRecord& vector : workRecords_) {
    size_t element = vector.dataTypeId == TYPE_DOUBLE  ? sizeof(double)
                     : vector.dataTypeId == TYPE_INT32 ? sizeof(int32_t)
                                                       : 1;
    if (vector.complex) element *= 2;
    size_t width = vector.width > 0 ? static_cast<size_t>(vector.width) : 0;
    workData_.emplace_back(width * element, 0);
    vector.data = workData_.back().data();
  }
  return true;
}

void TestBlock::setInputSignal(std::vector<double> values) {
  inputSignal_ = std::move(values);
  ports_[0].signal = inputSignal_.data();
}

void TestBlock::allocateOutput(size_t elements) {
  outputSignal_.assign(2 * elements, 0.0);
  ports_[1].signal = outputSignal_.data();
}

void TestBlock::setHits(bool inputHit, bool outputHit, int32_t stepKind) {
  sampleHits_ = {inputHit ? 1 : 0, outputHit ? 1 : 0};
  info_.stepKind = stepKind;
}

}  // namespace qftest
