// A dialog parameter's value as Python gives it: a real double matrix, held by value until
// the binding hands it to the engine as a host array.
#pragma once

#include <cstddef>
#include <vector>

#include "host/call_scope.h"

namespace qfpython {

struct ParamValue {
  size_t rows = 0;
  size_t columns = 0;
  std::vector<double> data;  // rows x columns values in column order

  // A copy of a real double host array (empty data for an empty one).
  static ParamValue of(const zyArray* array);
  // A new host array holding the value.
  qfhost::ArrayPtr toArray() const;
};

// One parameter set to a value, by its position in the block's parameter list.
struct ParamChange {
  int index = 0;
  ParamValue value;
};

}  // namespace qfpython
