/*
 * Builds the two argument lists of one module call, the record cast to an array pointer in its
 * slot and the other slots null.
 */
#include "engine/direct_call.h"

#include "host/call_scope.h"
#include "quarnelflux/call_arguments.h"

namespace qfengine {

void directCall(const Module& module, BlockRecord& record, const zyArray* flag) {
  zyArray* lhs[RECORD_LEFT_HAND + 1] = {};
  lhs[RECORD_LEFT_HAND] = reinterpret_cast<zyArray*>(&record);
  const zyArray* rhs[FLAG_ARGUMENT + 1] = {};
  rhs[FLAG_ARGUMENT] = flag;
  qfhost::CallScope scope;
  module.call(-1, lhs, FLAG_ARGUMENT + 1, rhs);
}

}  // namespace qfengine
