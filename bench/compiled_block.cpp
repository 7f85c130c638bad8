/*
 * Compiles and starts a model through the engine, then collects what a direct call needs: the
 * entry point, the model's record and two ready argument lists. Call load before setInputHit,
 * because only load sets the pointer that setInputHit writes through.
 */
#include "bench/compiled_block.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "engine/dialog_param_rows.h"
#include "engine/signal_options.h"
#include "quarnelflux/call_flags.h"

namespace qfbench {

namespace {

qfengine::DialogParams dialogParamsOf(const BlockOptions& options) {
  qfengine::DialogParams params;
  for (const auto& [index, value] : options.params) params.set(index, qfhost::makeScalar(value));
  return params;
}

}  // namespace

CompiledBlock::CompiledBlock(const BlockOptions& options)
    : module_(qfengine::Module::load(qfengine::defaultModulePath())),
      outputsFlag_(qfhost::makeScalar(CALL_OUTPUTS)),
      emptyFlag_(qfhost::makeScalar(CALL_NOTHING)) {
  qfengine::SignalOptions signal;
  signal.frameData = options.frameData;
  if (!options.inputDims.empty()) signal.inputDims = qfengine::PortShape{options.inputDims};
  model_ = qfengine::Model::compile(module_, dialogParamsOf(options), signal);
  model_->start();

  // The same loaded module the engine holds: the handle only finds its entry point.
  handle_ = dlopen(module_->path().c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD returns null instead of loading the module; on success it adds a reference, which
  // the destructor drops.
  if (handle_ == nullptr) throw std::runtime_error("the block module is not loaded");
  entry_ = reinterpret_cast<qfengine::Module::Entry>(dlsym(handle_, VEK_ENTRY_NAME));
  if (entry_ == nullptr) {
    throw std::runtime_error(std::string("the block module has no ") + VEK_ENTRY_NAME);
  }

  // The engine owns the record; a direct call hands the block its address, as the engine does.
  record_ = const_cast<BlockRecord*>(&model_->record());
  // The slot carries the record's address under a zyArray type; it is not an array.
  lhs_[RECORD_LEFT_HAND] = reinterpret_cast<zyArray*>(record_);
  // The lists borrow these pointers, the flag members keep ownership, and earlier slots stay null.
  outputsCall_[FLAG_ARGUMENT] = outputsFlag_.get();
  emptyCall_[FLAG_ARGUMENT] = emptyFlag_.get();
}

CompiledBlock::~CompiledBlock() {
  // Members are destroyed after this body, model_ before module_.
  if (handle_ != nullptr) dlclose(handle_);
}

void CompiledBlock::load(std::span<const double> frame) {
  model_->step(true, frame);
  const PortRecord& input = record_->inputPorts[0];
  // Hits are stored by task, so the port's sample time index is first mapped to its task.
  const int32_t task = record_->sampleTimeTask[input.sampleTimeIndex];
  inputHit_ = &record_->engineInfo->sampleHits[task];
}

}  // namespace qfbench
