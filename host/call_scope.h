// The host's call boundary: ownership of zyCalloc memory and of matrices the block creates,
// and the exception by which vekErrMsgTxt abandons a call.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "quarnelflux/zy_array.h"

namespace qfhost {

class Allocations;

// What vekErrMsgTxt raised, carried to the host's call boundary. Exported, so that the
// engine catches by one type whichever module raised it.
class QF_HOST_API RaisedError : public std::runtime_error {
 public:
  explicit RaisedError(const std::string& text) : std::runtime_error(text) {}
};

// While a scope is alive (innermost wins), zyCalloc and zyCreateDoubleMatrix allocate in it;
// its destruction frees everything allocated there, so memory stays flat over long runs.
// Outside every scope they allocate in a process-wide scope released at exit. A scope in which
// nothing is allocated allocates nothing itself: the engine opens one around every call.
class QF_HOST_API CallScope {
 public:
  CallScope();
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  // Number of zyCalloc blocks and matrices this scope owns.
  size_t ownedCount() const;

 private:
  friend Allocations& currentAllocations();
  // Made at the first allocation in the scope.
  Allocations& allocations();

  std::unique_ptr<Allocations> allocations_;
  CallScope* outer_;
};

struct ArrayDeleter {
  void operator()(zyArray* array) const { zyDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<zyArray, ArrayDeleter>;

// A caller-owned real double matrix holding the given column-order values.
QF_HOST_API ArrayPtr makeDoubleArray(size_t rows, size_t columns, const double* values);
QF_HOST_API ArrayPtr makeScalar(double value);
// A caller-owned copy of any matrix: the same class, shape, complexity, sparse flag and elements.
QF_HOST_API ArrayPtr copyArray(const zyArray* array);

}  // namespace qfhost
