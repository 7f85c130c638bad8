// Internal to the host library: what one call scope owns.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/call_scope.h"
#include "quarnelflux/zy_array.h"

namespace qfhost {

class Allocations {
 public:
  void* allocateZeroed(size_t bytes);
  void adopt(ArrayPtr array) { arrays_.push_back(std::move(array)); }
  size_t count() const { return blocks_.size() + arrays_.size(); }

 private:
  struct FreeDeleter {
    void operator()(void* block) const;
  };
  using BlockPtr = std::unique_ptr<void, FreeDeleter>;
  std::vector<BlockPtr> blocks_;
  std::vector<ArrayPtr> arrays_;
};

// The allocations of the innermost live call scope, or the process-wide ones.
Allocations& currentAllocations();

}  // namespace qfhost
