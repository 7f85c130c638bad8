// The module's one exported symbol. A negative left-hand count is a direct call from the
// engine, whose record travels as element 1 of the left-hand list and whose flag is the
// first real element of right-hand argument 3; any other count is a sizes query.
#include "block/framework/dispatch.h"
#include "block/framework/sizes_query.h"
#include "quarnelflux/call_arguments.h"

extern "C" __attribute__((visibility("default"))) void vekFunction(int nlhs, zyArray* plhs[],
                                                                   int nrhs,
                                                                   const zyArray* prhs[]) {
  if (nlhs >= 0) {
    sizesQuery(nlhs, plhs, nrhs, prhs);
    return;
  }
  if (plhs == nullptr || plhs[RECORD_LEFT_HAND] == nullptr) return;
  auto* record = reinterpret_cast<BlockRecord*>(plhs[RECORD_LEFT_HAND]);
  dispatchDirectCall(record, directCallFlag(nrhs, prhs));
}
