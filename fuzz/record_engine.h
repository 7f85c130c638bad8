// A bare engine for one block record, driven call by call. The real engine (qfengine::Model)
// proposes the input's dimensions before the output's and one sample time; this one lets
// the fuzzer propose dimensions and sample times to either port, in any order and any
// number of times, before it settles the model. It carries its record in the engine's own
// RecordCarrier, so it allocates ports and work vectors from what the block declared just as
// the engine does, and it never lets a step run on a layout that changed since. Unlike the
// engine, it allocates every work vector to the byte, so that any write past one is a
// sanitizer report.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "engine/module.h"
#include "engine/record_carrier.h"
#include "quarnelflux/block_record.h"

namespace qffuzz {

class RecordEngine {
 public:
  RecordEngine(std::shared_ptr<const qfengine::Module> module, qfengine::DialogParams params);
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
  bool layoutUnchanged();

  // A parameter change: the new value, flag 112, then flag 118 when the check passed.
  bool tune(int index, qfhost::ArrayPtr value);

  BlockRecord& record() { return carrier_.record(); }
  EngineInfo& info() { return carrier_.info(); }
  PortRecord& input() { return carrier_.input(); }
  PortRecord& output() { return carrier_.output(); }
  std::span<double> inputSignal() { return carrier_.inputSignal(); }
  int32_t* sampleHits() { return carrier_.sampleHits().data(); }

 private:
  struct Snapshot {
    std::array<int32_t, 4> widths{};
    std::vector<int32_t> vectorWidths;
    const void* workVectors = nullptr;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;
  bool succeeded() const;

  std::shared_ptr<const qfengine::Module> module_;
  qfengine::DialogParams params_;
  qfhost::ArrayPtr flag_;
  qfengine::RecordCarrier carrier_;
  Snapshot allocated_;
};

}  // namespace qffuzz
