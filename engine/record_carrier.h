// The engine's side of one block record: the record and its engine information, one input
// and one output port, the dialog parameter list, the dimension lists and work vectors the
// block declares, and the entries through which it declares them. The engine's Model, the
// fuzz harnesses and the unit tests' stand-in engine each carry their record in one, so that
// all of them keep the contract as the engine keeps it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quarnelflux/block_record.h"

namespace qfengine {

// Limits past which the engine refuses to allocate what the block declares.
inline constexpr int32_t MAX_PORT_ELEMENTS = 1 << 24;
inline constexpr size_t MAX_WORK_VECTOR_BYTES = size_t{1} << 28;
inline constexpr int32_t MAX_WORK_VECTORS = 64;
inline constexpr int32_t MAX_PORT_DIMS = 32;

// Sample-time indexes the engine gives the two ports, and the tasks they run in.
inline constexpr int32_t INPUT_SAMPLE_TIME_INDEX = 0;
inline constexpr int32_t OUTPUT_SAMPLE_TIME_INDEX = 1;
inline constexpr int32_t BASE_TASK = 0;
inline constexpr int32_t SLOW_TASK = 1;

// How work-vector storage is sized; either way it starts zero-filled, the block's start state.
enum class WorkStorage {
  // Whole doubles, at least one: every element type stays aligned, and a vector of width 0
  // still has a valid pointer.
  wholeDoubles,
  // Exactly the declared bytes (still a distinct pointer for none), so that a sanitizer
  // reports a write even one byte past the end.
  exactBytes,
};

class RecordCarrier {
 public:
  // A record that is live (vekLookupRecord resolves its address, as a sizes query needs) until
  // destruction, its two ports open (width -1, unresolved frames, sample times -1.0) and
  // attached, and one task.
  RecordCarrier(std::string moduleName, std::string blockPath,
                WorkStorage storage = WorkStorage::wholeDoubles);
  ~RecordCarrier();
  RecordCarrier(const RecordCarrier&) = delete;
  RecordCarrier& operator=(const RecordCarrier&) = delete;

  // The dialog parameter list the record refers to, with an attribute word each; the arrays
  // stay the caller's.
  void setParams(std::vector<const zyArray*> params);
  void setParam(int index, const zyArray* value) {
    paramList_.at(static_cast<size_t>(index)) = value;
  }

  BlockRecord& record() { return record_; }
  const BlockRecord& record() const { return record_; }
  EngineInfo& info() { return info_; }
  PortRecord& input() { return ports_[0]; }
  PortRecord& output() { return ports_[1]; }
  const PortRecord& input() const { return ports_[0]; }
  const PortRecord& output() const { return ports_[1]; }
  std::span<const WorkVectorRecord> workVectors() const { return workRecords_; }

  // True once the block has declared its one input and one output port.
  bool portsDeclared() const { return inputPortsDeclared_ && outputPortsDeclared_; }
  // Why an engine entry said no, the first time one did; empty while none has.
  const std::string& refusal() const { return refusal_; }

  // What the dimension entries do: copies the list onto port 0 of the kind and returns 1, or
  // keeps the reason and returns 0 for another port index or an unreadable list.
  int recordInputDims(int32_t port, const DimsInfo* dims);
  int recordOutputDims(int32_t port, const DimsInfo* dims);
  // The carrier whose record this is, for an entry the block calls.
  static RecordCarrier& of(BlockRecord* record);

  // Zero-filled storage for each work vector the block declared. Returns the reason when the
  // engine cannot allocate one (an unknown type, a width past its limit), else "".
  std::string allocateWorkVectors();
  // Zero-filled signals of both ports' widths (never empty, so that a port of width 0 still
  // has a valid pointer). Returns the reason for a width the engine cannot allocate, else "".
  std::string allocatePortSignals();
  // The port signals allocatePortSignals made: inputWidth values, 2 x outputWidth re, im.
  std::span<double> inputSignal() { return {inputSignal_.data(), portWidth(ports_[0])}; }
  std::span<double> outputSignal() { return {outputSignal_.data(), 2 * portWidth(ports_[1])}; }

  // The output port runs at the base rate; a sample-based input in a slower task of its own,
  // any other input in the base task.
  void assignTasks();
  void setPortTasks(int32_t inputTask, int32_t outputTask);
  std::array<int32_t, 2>& sampleHits() { return sampleHits_; }

 private:
  static int acceptInputPorts(void* context, int32_t count);
  static int acceptOutputPorts(void* context, int32_t count);
  static int inputDimsEntry(BlockRecord* record, int32_t port, const DimsInfo* dims);
  static int outputDimsEntry(BlockRecord* record, int32_t port, const DimsInfo* dims);
  static int declareWorkVectors(BlockRecord* record, int32_t count);
  int acceptPorts(const char* which, int32_t count, int entry, bool& declared);
  int recordDims(int which, int32_t port, const DimsInfo* dims);
  int refuse(std::string reason);
  static size_t portWidth(const PortRecord& port) {
    return port.width > 0 ? static_cast<size_t>(port.width) : 0;
  }

  std::string moduleName_;
  std::string blockPath_;
  WorkStorage storage_;
  std::vector<const zyArray*> paramList_;
  std::vector<uint32_t> paramAttributes_;
  BlockRecord record_{};
  EngineInfo info_{};
  std::array<PortRecord, 2> ports_{};
  std::array<std::vector<int32_t>, 2> dims_;
  std::vector<WorkVectorRecord> workRecords_;
  std::vector<std::unique_ptr<double[]>> wholeDoubles_;
  std::vector<std::unique_ptr<unsigned char[]>> exactBytes_;
  std::vector<double> inputSignal_;
  std::vector<double> outputSignal_;
  std::array<int32_t, 2> sampleHits_{};
  std::array<int32_t, 2> sampleTimeTask_{};
  bool inputPortsDeclared_ = false;
  bool outputPortsDeclared_ = false;
  std::string refusal_;
};

}  // namespace qfengine
