// A bare engine for one block record, driven call by call. The real engine (qfengine::Model)
// proposes the input's dimensions before the output's and one sample time; this one lets
// the fuzzer propose dimensions and sample times to either port, in any order and any
// number of times, before it settles the model. It keeps the engine's side of the contract
// all the same: it allocates ports and work vectors from what the block declared, and it
// never lets a step run on a layout that changed since. Unlike the engine, it allocates
// every work vector to the byte, so that any write past one is a sanitizer report.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "engine/module.h"
#include "quarnelflux/block_record.h"

namespace qffuzz {

class RecordEngine {
 public:
  RecordEngine(std::shared_ptr<const qfengine::Module> module, qfengine::DialogParams params);
  ~RecordEngine();
  RecordEngine(const RecordEngine&) = delete;
  RecordEngine& operator=(const RecordEngine&) = delete;

  // The sizes query with this record's address; false when the block raised or stopped.
  bool query();

  // One direct call with the current call arguments; false when the block stored a
  // message. A direct call never raises; one that does breaks the process.
  bool call(int32_t flag);

  // Allocates the work vectors and port signals the block declared; false when the engine
  // cannot (unknown type, a width past its limits).
  bool allocate();

  // True while the ports and work vectors are the ones allocate() made.
  bool layoutUnchanged() const;

  // A parameter change: the new value, flag 112, then flag 118 when the check passed.
  bool tune(int index, qfhost::ArrayPtr value);

  BlockRecord& record() { return record_; }
  EngineInfo& info() { return info_; }
  PortRecord& input() { return ports_[0]; }
  PortRecord& output() { return ports_[1]; }
  std::vector<double>& inputSignal() { return inputSignal_; }
  int32_t* sampleHits() { return sampleHits_.data(); }

 private:
  static int acceptInputPorts(void* context, int32_t count);
  static int acceptOutputPorts(void* context, int32_t count);
  static int recordInputDims(BlockRecord* record, int32_t port, const DimsInfo* dims);
  static int recordOutputDims(BlockRecord* record, int32_t port, const DimsInfo* dims);
  static int declareWorkVectors(BlockRecord* record, int32_t count);
  static RecordEngine& of(BlockRecord* record);
  int recordDims(int which, int32_t port, const DimsInfo* dims);

  struct Snapshot {
    std::array<int32_t, 4> widths{};
    std::vector<int32_t> vectorWidths;
    const void* workVectors = nullptr;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;

  std::shared_ptr<const qfengine::Module> module_;
  qfengine::DialogParams params_;
  std::array<const zyArray*, NUM_DIALOG_PARAMS> paramList_{};
  std::array<uint32_t, NUM_DIALOG_PARAMS> attributes_{};
  qfhost::ArrayPtr flag_;
  BlockRecord record_{};
  EngineInfo info_{};
  std::array<PortRecord, 2> ports_{};
  std::array<std::vector<int32_t>, 2> dims_;
  std::vector<WorkVectorRecord> work_;
  std::vector<std::unique_ptr<unsigned char[]>> workData_;
  std::vector<double> inputSignal_;
  std::vector<double> outputSignal_;
  std::array<int32_t, 2> sampleHits_{};
  std::array<int32_t, 2> sampleTimeTask_{};
  Snapshot allocated_;
  bool refused_ = false;
};

}  // namespace qffuzz
