// Internal to the host library: what one call scope owns.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/call_scope.h"
#include "host/zy_array.h"

namespace qfhost {

class Allocations {
 public:
  void* allocateZeroed(size_t bytes);
  void adopt(zyArray* array) { arrays_.emplace_back(array); }

 private:
  struct FreeDeleter {
    void operator()(void* block) const;
  };
  std::vector<std::unique_ptr<void, FreeDeleter>> blocks_;
  std::vector<ArrayPtr> arrays_;
};

// The allocations of the innermost live call scope, or the process-wide ones.
Allocations& currentAllocations();

}  // namespace qfhost
