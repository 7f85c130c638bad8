#include "host/call_scope.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "host/allocation_scope.h"

namespace qfhost {
namespace {

// The host keeps the scope stack per thread, so separate engines on separate threads
// never share one. The engine opens a scope around every call of the block: in the
// initial-exec model each access is one load at a fixed offset from the thread pointer,
// without a call to look the variable up (eight bytes of the static TLS space, which the C
// library keeps for libraries loaded later too).
[[gnu::tls_model("initial-exec")]] thread_local CallScope* innermostScope = nullptr;

Allocations& processAllocations() {
  static Allocations allocations;
  return allocations;
}

}  // namespace

void Allocations::FreeDeleter::operator()(void* block) const {
  std::free(block);
}

void* Allocations::allocateZeroed(size_t bytes) {
  // One byte at least, so that every successful call yields a distinct usable pointer.
  BlockPtr block(std::calloc(bytes == 0 ? 1 : bytes, 1));
  if (block == nullptr) throw std::bad_alloc();
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

Allocations& currentAllocations() {
  return innermostScope != nullptr ? innermostScope->allocations() : processAllocations();
}

CallScope::CallScope() : outer_(innermostScope) {
  innermostScope = this;
}

CallScope::~CallScope() {
  innermostScope = outer_;
}

size_t CallScope::ownedCount() const {
  return allocations_ != nullptr ? allocations_->count() : 0;
}

Allocations& CallScope::allocations() {
  if (allocations_ == nullptr) allocations_ = std::make_unique<Allocations>();
  return *allocations_;
}

ArrayPtr makeDoubleArray(size_t rows, size_t columns, const double* values) {
  ArrayPtr array(zyCreateNumericMatrix(rows, columns, ZY_DOUBLE_CLASS, ZY_REAL));
  if (rows * columns != 0 && values != nullptr) {
    std::memcpy(zyGetPr(array.get()), values, rows * columns * sizeof(double));
  }
  return array;
}

ArrayPtr makeScalar(double value) {
  return makeDoubleArray(1, 1, &value);
}

ArrayPtr copyArray(const zyArray* array) {
  const zyClassId classId = zyGetClassId(array);
  const bool complex = zyIsComplex(array);
  ArrayPtr copy(
      zyCreateNumericMatrix(zyGetM(array), zyGetN(array), classId, complex ? ZY_COMPLEX : ZY_REAL));
  const size_t elements = zyGetNumberOfElements(array);
  if (elements > 0)
    std::memcpy(zyGetData(copy.get()), zyGetData(array), elements * zyElementSize(classId));
  if (complex && elements > 0 && zyGetPi(array) != nullptr) {
    std::memcpy(zyGetPi(copy.get()), zyGetPi(array), elements * sizeof(double));
  }
  zySetSparse(copy.get(), zyIsSparse(array));
  return copy;
}

}  // namespace qfhost

extern "C" void vekErrMsgTxt(const char* text) {
  throw qfhost::RaisedError(text != nullptr ? text : "");
}
