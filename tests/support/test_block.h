// A small stand-in engine for unit tests of the block's callbacks: it owns a record, its
// twelve dialog parameters, one input and one output port and the work vectors, carried by
// the engine's own RecordCarrier, so that it records dimensions and allocates work vectors
// the way the engine does.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/record_carrier.h"
#include "host/call_scope.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/dialog_params.h"

namespace qftest {

// Column-order values and a shape; rows x columns must equal values.size().
struct Param {
  size_t rows = 1;
  size_t columns = 1;
  std::vector<double> values;
  zyClassId classId = ZY_DOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;

  Param(double value) : values{value} {}  // NOLINT: a scalar reads naturally
  Param(std::initializer_list<double> row) : columns(row.size()), values(row) {}
  static Param empty() { return Param(0, 0, {}); }
  static Param column(std::vector<double> values);
  Param(size_t r, size_t c, std::vector<double> v) : rows(r), columns(c), values(std::move(v)) {}
};

// 16-QAM, bit input, Gray, average power 1, N = 1: the defaults every interface shares.
std::array<Param, NUM_DIALOG_PARAMS> defaultParams();

class TestBlock : private qfengine::RecordCarrier {
 public:
  explicit TestBlock(std::array<Param, NUM_DIALOG_PARAMS> params = defaultParams());
  ~TestBlock();
  TestBlock(const TestBlock&) = delete;
  TestBlock& operator=(const TestBlock&) = delete;

  BlockRecord* record() { return &RecordCarrier::record(); }
  BlockRecord* operator->() { return record(); }
  using RecordCarrier::info;
  using RecordCarrier::input;
  using RecordCarrier::output;
  const char* error() const { return RecordCarrier::record().errorStatus; }

  // Replaces one parameter (the record sees the new array at once).
  void setParam(int index, const Param& value);
  // Drops the parameter list to `count` entries (for wrong-count cases).
  void setParamCount(int count);

  // Sets a port's recorded shape as the engine would (1-D for one entry, 2-D for two).
  void setInputDims(std::vector<int32_t> dims);
  void setOutputDims(std::vector<int32_t> dims);

  // Declares the work vectors by the block's own mdlSetWorkWidths and allocates them
  // zero-filled, each to the byte. Returns false when the block stored an error or the
  // engine could not allocate what it declared.
  bool declareWorkVectors();
  template <typename T>
  T* work(int index) {
    return static_cast<T*>(RecordCarrier::record().workVectors[index].data);
  }
  int32_t workWidth(int index) const { return RecordCarrier::record().workVectors[index].width; }

  // Input samples for the next output call, and the output buffer (interleaved re, im),
  // sized from the ports' widths.
  void setInputSignal(std::vector<double> values);
  std::vector<double>& outputSignal() { return outputSignal_; }
  void allocateOutput(size_t elements);

  // Sample hits for the two ports' sample-time indexes (input index 0 on task 0, output
  // index 1 on task 1).
  void setHits(bool inputHit, bool outputHit, int32_t stepKind = 1);

  // Engine answers for the dimension entries (1 accept, 0 refuse) and whether they exist.
  int dimsAnswer = 1;
  void removeDimensionEntries();

 private:
  static int answerInputDims(BlockRecord* record, int32_t port, const DimsInfo* dims);
  static int answerOutputDims(BlockRecord* record, int32_t port, const DimsInfo* dims);
  void rebuildParamList();

  std::vector<qfhost::ArrayPtr> arrays_;
  std::vector<double> inputSignal_, outputSignal_;
};

}  // namespace qftest
