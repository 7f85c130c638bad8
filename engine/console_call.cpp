#include "engine/console_call.h"

#include <sys/mman.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/errors.h"
#include "host/call_scope.h"

namespace qfengine {
namespace {

// Up to this many left-hand places are an ordinary allocation.
constexpr size_t SMALL_RESULT_COUNT = 4096;

// Room for the left-hand results, every place empty. A larger count, which a block refuses
// before it writes a place, gets address space only: the system gives its pages when they
// are written, so nothing is spent in proportion to a count the block refuses.
class ResultPlaces {
 public:
  explicit ResultPlaces(size_t count) {
    if (count <= SMALL_RESULT_COUNT) {
      small_.assign(count, nullptr);
      places_ = small_.data();
      return;
    }
    mappedBytes_ = count * sizeof(zyArray*);
    void* mapped = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
      throw BlockError("Cannot make room for " + std::to_string(count) + " left-hand results.");
    }
    // Anonymous pages read as zeros: every place is a null pointer.
    places_ = static_cast<zyArray**>(mapped);
  }
  ~ResultPlaces() {
    if (mappedBytes_ != 0) munmap(places_, mappedBytes_);
  }
  ResultPlaces(const ResultPlaces&) = delete;
  ResultPlaces& operator=(const ResultPlaces&) = delete;

  zyArray** data() { return places_; }

 private:
  std::vector<zyArray*> small_;
  zyArray** places_ = nullptr;
  size_t mappedBytes_ = 0;
};

}  // namespace

std::vector<double> consoleCall(const Module& module, int nlhs,
                                std::span<const zyArray* const> rhs) {
  if (nlhs < 0) throw std::invalid_argument("A console call has a left-hand count of 0 or more.");
  // The console always offers a place for the first result, even for nlhs 0.
  ResultPlaces lhs(static_cast<size_t>(std::max(nlhs, 1)));
  std::vector<const zyArray*> arguments(rhs.begin(), rhs.end());
  qfhost::CallScope scope;  // owns the result until it is copied out
  module.call(nlhs, lhs.data(), static_cast<int>(arguments.size()), arguments.data());
  const zyArray* result = lhs.data()[0];
  if (result == nullptr) {
    throw BlockError("The block returned without a result and without a message.");
  }
  const double* data = zyGetPr(result);
  if (data == nullptr) return {};
  return std::vector<double>(data, data + zyGetNumberOfElements(result));
}

}  // namespace qfengine
