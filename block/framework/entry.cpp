// The module's one exported symbol: a sizes query or a direct call (quarnelflux/entry.h).
#include "quarnelflux/entry.h"

#include "block/framework/dispatch.h"
#include "block/framework/sizes_query.h"
#include "quarnelflux/call_arguments.h"

void vekFunction(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]) {
  if (nlhs >= 0) {
    sizesQuery(nlhs, plhs, nrhs, prhs);
    return;
  }
  if (plhs == nullptr || plhs[RECORD_LEFT_HAND] == nullptr) return;
  auto* record = reinterpret_cast<BlockRecord*>(plhs[RECORD_LEFT_HAND]);
  dispatchDirectCall(record, directCallFlag(nrhs, prhs));
}
