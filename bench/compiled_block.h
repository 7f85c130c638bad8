// A block compiled and started by the engine, then driven by direct calls of the module's
// entry point, exactly as an engine's step loop calls it, with nothing of the engine's own
// bookkeeping inside the timed loop.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "engine/module.h"
#include "host/call_scope.h"
#include "quarnelflux/call_arguments.h"

namespace qfbench {

struct BlockOptions {
  // Scalar dialog parameters by index (quarnelflux/dialog_params.h); the rest keep the
  // engine's defaults.
  std::vector<std::pair<int, double>> params;
  int32_t frameData = FRAME_BASED;
  std::vector<int32_t> inputDims;  // empty: the engine's default of one symbol
};

class CompiledBlock {
 public:
  // Compiles and starts the model; throws what the engine throws.
  explicit CompiledBlock(const BlockOptions& options);
  ~CompiledBlock();
  CompiledBlock(const CompiledBlock&) = delete;
  CompiledBlock& operator=(const CompiledBlock&) = delete;

  // One engine step with an input hit that delivers the frame, which stays in the input port
  // for every direct call that follows.
  void load(std::span<const double> frame);

  // Direct calls through vekFunction: flag 104 (outputs) and flag 107 (an empty slot).
  void computeOutputs() { entry_(-1, lhs_, FLAG_ARGUMENT + 1, outputsCall_); }
  void emptyCall() { entry_(-1, lhs_, FLAG_ARGUMENT + 1, emptyCall_); }

  // Whether the next call has an input hit (the output hits on every call).
  void setInputHit(bool hit) { *inputHit_ = hit ? 1 : 0; }

  const char* error() const { return record_->errorStatus; }
  const BlockRecord& record() const { return *record_; }
  size_t inputWidth() const { return model_->inputWidth(); }
  size_t outputElements() const { return model_->outputWidth(); }
  const double* output() const {
    return static_cast<const double*>(record_->outputPorts[0].signal);
  }

 private:
  std::shared_ptr<const qfengine::Module> module_;
  std::unique_ptr<qfengine::Model> model_;
  qfengine::Module::Entry entry_ = nullptr;
  void* handle_ = nullptr;
  BlockRecord* record_ = nullptr;
  int32_t* inputHit_ = nullptr;
  qfhost::ArrayPtr outputsFlag_;
  qfhost::ArrayPtr emptyFlag_;
  zyArray* lhs_[RECORD_LEFT_HAND + 1] = {};
  const zyArray* outputsCall_[FLAG_ARGUMENT + 1] = {};
  const zyArray* emptyCall_[FLAG_ARGUMENT + 1] = {};
};

}  // namespace qfbench
