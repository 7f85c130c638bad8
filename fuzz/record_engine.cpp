/*
 * Drives one block record through a sizes query and direct calls, and judges each by the error
 * status and refusal text left in the carrier. The constructor lends the parameter arrays to the
 * carrier, and tune() keeps the two in step. A successful allocate() stores the layout that
 * layoutUnchanged() later compares with.
 */
#include "fuzz/record_engine.h"

#include "engine/direct_call.h"
#include "engine/errors.h"
#include "engine/record_sizes_query.h"
#include "fuzz/loaded_module.h"
#include "quarnelflux/call_flags.h"

namespace qffuzz {

RecordEngine::RecordEngine(std::shared_ptr<const qfengine::Module> module,
                           qfengine::DialogParams params)
    : module_(std::move(module)),
      params_(std::move(params)),
      flag_(qfhost::makeScalar(0.0)),
      carrier_("quarnelflux", "fuzz/quarnelflux", qfengine::WorkStorage::exactBytes) {
  // These are borrowed pointers; params_ keeps ownership of the arrays.
  std::vector<const zyArray*> list(NUM_DIALOG_PARAMS);
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) list[static_cast<size_t>(i)] = params_.get(i);
  carrier_.setParams(std::move(list));
}

bool RecordEngine::succeeded() const {
  return carrier_.record().errorStatus == nullptr && carrier_.refusal().empty();
}

bool RecordEngine::query() {
  try {
    qfengine::querySizesOfRecord(*module_, carrier_.record());
  } catch (const qfengine::BlockError&) {
    return false;
  }
  return succeeded() && carrier_.portsDeclared();
}

bool RecordEngine::call(int32_t flag) {
  // One scalar serves every call; a double holds any int32_t exactly.
  zyGetPr(flag_.get())[0] = flag;
  try {
    qfengine::directCall(*module_, carrier_.record(), flag_.get());
  } catch (const qfengine::BlockError&) {
    fail("a direct call raised instead of storing its message");
  }
  return succeeded();
}

bool RecordEngine::allocate() {
  if (!carrier_.allocateWorkVectors().empty() || !carrier_.allocatePortSignals().empty()) {
    return false;
  }
  carrier_.assignTasks();
  // Taken last, so a failed allocation leaves the earlier snapshot in place.
  allocated_ = snapshot();
  return true;
}

bool RecordEngine::layoutUnchanged() {
  // The signal pointers are compared too, because a redirected port can keep its width.
  return snapshot() == allocated_ && input().signal == carrier_.inputSignal().data() &&
         output().signal == carrier_.outputSignal().data();
}

bool RecordEngine::tune(int index, qfhost::ArrayPtr value) {
  params_.set(index, std::move(value));
  // Without this the carrier would still hold the previous array's pointer. A value that fails the
  // check stays set.
  carrier_.setParam(index, params_.get(index));
  return call(CALL_CHECK_PARAMETERS) && call(CALL_PROCESS_PARAMETERS);
}

RecordEngine::Snapshot RecordEngine::snapshot() const {
  Snapshot s;
  const PortRecord& in = carrier_.input();
  const PortRecord& out = carrier_.output();
  // Six elements declared as one dimension, then as 2 by 3, keep width 6 but differ in numDims.
  s.widths = {in.width, in.numDims, out.width, out.numDims};
  for (const WorkVectorRecord& v : carrier_.workVectors()) s.vectorWidths.push_back(v.width);
  s.workVectors = carrier_.record().workVectors;
  return s;
}

}  // namespace qffuzz
