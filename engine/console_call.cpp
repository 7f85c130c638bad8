#include "engine/console_call.h"

#include <algorithm>
#include <stdexcept>

#include "host/call_scope.h"

namespace qfengine {

std::vector<double> consoleCall(const Module& module, int nlhs,
                                std::span<const zyArray* const> rhs) {
  if (nlhs < 0) throw std::invalid_argument("A console call has a left-hand count of 0 or more.");
  // The console always offers a place for the first result, even for nlhs 0.
  std::vector<zyArray*> lhs(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
  std::vector<const zyArray*> arguments(rhs.begin(), rhs.end());
  qfhost::CallScope scope;  // owns the result until it is copied out
  module.call(nlhs, lhs.data(), static_cast<int>(arguments.size()), arguments.data());
  const zyArray* result = lhs[0];
  const double* data = result != nullptr ? zyGetPr(result) : nullptr;
  if (data == nullptr) return {};
  return std::vector<double>(data, data + zyGetNumberOfElements(result));
}

}  // namespace qfengine
