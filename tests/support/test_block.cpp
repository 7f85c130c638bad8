/*
 * Builds a block record that callbacks can be run against without a simulation. Parameters become
 * host arrays owned here while the record holds bare pointers to them, so each change of an array
 * is followed by an update of the record. Dimension requests from the block come back through
 * static functions that find the owning object from the record, and signal buffers are likewise
 * owned here and only pointed to by the ports.
 */
#include "support/test_block.h"

#include "block/rules/work_widths.h"

namespace qftest {

Param Param::column(std::vector<double> values) {
  // Taken before the move, which may leave the vector empty.
  size_t n = values.size();
  return Param(n, 1, std::move(values));
}

// An entry's position is the index by which setParam replaces it.
std::array<Param, NUM_DIALOG_PARAMS> defaultParams() {
  return {Param(16.0), Param(INPUT_BIT),     Param(ORDER_GRAY),    Param(POWER_AVERAGE),
          Param(2.0),  Param(1.0),           Param(1.0),           Param(0.0),
          Param(1.0),  Param({1, 0, -1, 0}), Param({0, 1, 0, -1}), Param(SCHEME_QAM)};
}

namespace {

qfhost::ArrayPtr makeArray(const Param& param) {
  qfhost::ArrayPtr array(zyCreateNumericMatrix(param.rows, param.columns, param.classId,
                                               param.complex ? ZY_COMPLEX : ZY_REAL));
  size_t count = param.rows * param.columns;
  void* data = zyGetData(array.get());
  // Both bounds matter: too many values cannot run past the array, and too few are not read past
  // their end.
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
        // The cast drops any fraction, so 2.7 is stored as 2.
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

TestBlock::TestBlock(std::array<Param, NUM_DIALOG_PARAMS> params)
    : RecordCarrier("quarnelflux", "model/quarnelflux", qfengine::WorkStorage::exactBytes) {
  for (const Param& p : params) arrays_.push_back(makeArray(p));
  rebuildParamList();
  info().setInputPortDimensionInfo = answerInputDims;
  info().setOutputPortDimensionInfo = answerOutputDims;
  // Both ports frame-based, the output complex, each port in a task of its own and a major
  // step: what most callbacks under test expect to find.
  input().frameData = FRAME_BASED;
  output().frameData = FRAME_BASED;
  output().complex = 1;
  // Input on task 0 and output on task 1, the order in which setHits fills the sample hits.
  setPortTasks(0, 1);
  info().stepKind = 1;
}

TestBlock::~TestBlock() = default;

void TestBlock::rebuildParamList() {
  std::vector<const zyArray*> list;
  for (auto& array : arrays_) list.push_back(array.get());
  setParams(std::move(list));
}

void TestBlock::setParam(int index, const Param& value) {
  // An index out of range throws here. The assignment releases the old array, so the record's
  // pointer to it is stale until the next line replaces it.
  arrays_.at(index) = makeArray(value);
  RecordCarrier::setParam(index, arrays_[index].get());
}

void TestBlock::setParamCount(int count) {
  while (static_cast<int>(arrays_.size()) > count) arrays_.pop_back();
  while (static_cast<int>(arrays_.size()) < count) arrays_.push_back(makeArray(Param(1.0)));
  // Arrays dropped above are already released, so the record needs the new list before a callback
  // reads it.
  rebuildParamList();
}

int TestBlock::answerInputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  auto& self = static_cast<TestBlock&>(RecordCarrier::of(record));
  // A refusal leaves the recorded shape untouched; any nonzero dimsAnswer passes on the result of
  // recording.
  return self.dimsAnswer == 0 ? 0 : self.recordInputDims(port, dims);
}

int TestBlock::answerOutputDims(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  auto& self = static_cast<TestBlock&>(RecordCarrier::of(record));
  return self.dimsAnswer == 0 ? 0 : self.recordOutputDims(port, dims);
}

namespace {

// The result points into dims, which must outlive it. Dimensions {4, 2} give width 8; an empty
// list gives width 1 with no dimensions.
DimsInfo dimsOf(const std::vector<int32_t>& dims) {
  int32_t width = 1;
  for (int32_t d : dims) width *= d;
  return DimsInfo{width, static_cast<int32_t>(dims.size()), dims.data(), nullptr};
}

}  // namespace

// Records directly, so dimsAnswer and removed entries do not affect a test's own setup.
void TestBlock::setInputDims(std::vector<int32_t> dims) {
  const DimsInfo info = dimsOf(dims);
  recordInputDims(0, &info);
}

void TestBlock::setOutputDims(std::vector<int32_t> dims) {
  const DimsInfo info = dimsOf(dims);
  recordOutputDims(0, &info);
}

void TestBlock::removeDimensionEntries() {
  info().setInputPortDimensionInfo = nullptr;
  info().setOutputPortDimensionInfo = nullptr;
}

bool TestBlock::declareWorkVectors() {
  mdlSetWorkWidths(record());
  // Nothing is allocated once the block has stored an error; an empty result from the allocation
  // means success.
  return error() == nullptr && allocateWorkVectors().empty();
}

void TestBlock::setInputSignal(std::vector<double> values) {
  inputSignal_ = std::move(values);
  // The port must be pointed again on each call, since the move can replace the buffer.
  input().signal = inputSignal_.data();
}

void TestBlock::allocateOutput(size_t elements) {
  // Two doubles an element: 3 elements give 6 zeros, and a repeated call clears earlier output.
  outputSignal_.assign(2 * elements, 0.0);
  output().signal = outputSignal_.data();
}

void TestBlock::setHits(bool inputHit, bool outputHit, int32_t stepKind) {
  sampleHits() = {inputHit ? 1 : 0, outputHit ? 1 : 0};
  info().stepKind = stepKind;
}

}  // namespace qftest
