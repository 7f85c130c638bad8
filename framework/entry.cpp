// The module's one exported symbol. A negative left-hand count is a direct call from the
// engine, whose record travels as element 1 of the left-hand list and whose flag is the
// first real element of right-hand argument 3; any other count is a sizes query.
#include "framework/dispatch.h"
#include "framework/sizes_query.h"
#include "params/param_read.h"

namespace {

constexpr int32_t INVALID_FLAG = -1;

int32_t directFlag(int nrhs, const zyArray* prhs[]) {
  if (nrhs < 4 || prhs == nullptr || prhs[3] == nullptr) return INVALID_FLAG;
  const double* data = zyGetPr(prhs[3]);
  if (data == nullptr) return INVALID_FLAG;
  // A flag that does not fit an int32 (NaN included) can name no callback.
  double flag = data[0];
  if (!(flag > -2147483649.0 && flag < 2147483648.0)) return INVALID_FLAG;
  return static_cast<int32_t>(flag);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void vekFunction(int nlhs, zyArray* plhs[],
                                                                   int nrhs,
                                                                   const zyArray* prhs[]) {
  if (nlhs >= 0) {
    sizesQuery(nlhs, plhs, nrhs, prhs);
    return;
  }
  if (plhs == nullptr || plhs[1] == nullptr) return;
  auto* record = reinterpret_cast<BlockRecord*>(plhs[1]);
  dispatchDirectCall(record, directFlag(nrhs, prhs));
}
