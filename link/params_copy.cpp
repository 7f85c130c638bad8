/*
 * Duplicates the dialog parameters one array at a time; each new array is handed to the returned
 * set, so the copy shares no element storage with its source.
 */
#include "link/params_copy.h"

#include <cstring>

namespace qflink {
namespace {

// The same class, shape, complexity, sparse flag and elements.
qfhost::ArrayPtr copyArray(const zyArray* array) {
  const zyClassId classId = zyGetClassId(array);
  const bool complex = zyIsComplex(array);
  qfhost::ArrayPtr copy(
      zyCreateNumericMatrix(zyGetM(array), zyGetN(array), classId, complex ? ZY_COMPLEX : ZY_REAL));
  // An empty array gives 0 bytes and skips the memcpy, whose pointers must be valid even for a
  // zero length. A 2 by 3 array of 8-byte elements copies 48.
  const size_t bytes = zyGetNumberOfElements(array) * zyElementSize(classId);
  if (bytes > 0) std::memcpy(zyGetData(copy.get()), zyGetData(array), bytes);
  if (complex && zyGetPi(array) != nullptr) {
    std::memcpy(zyGetPi(copy.get()), zyGetPi(array), zyGetNumberOfElements(array) * sizeof(double));
  }
  zySetSparse(copy.get(), zyIsSparse(array));
  return copy;
}

}  // namespace

qfengine::DialogParams copyParams(const qfengine::DialogParams& params) {
  qfengine::DialogParams copy;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) copy.set(i, copyArray(params.get(i)));
  return copy;
}

}  // namespace qflink
