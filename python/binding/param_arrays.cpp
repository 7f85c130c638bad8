#include "python/binding/param_arrays.h"

#include <cstring>
#include <string>

#include "quarnelflux/dialog_params.h"

namespace py = pybind11;

namespace qfpython {
namespace {

// A parameter value from an array of at most two dimensions, the way an array literal
// gives it: a scalar is 1x1, a vector of n is one row of n, an empty array is 0x0.
ParamValue paramValue(const ColumnOrderArray& array) {
  ParamValue value;
  const auto count = static_cast<size_t>(array.size());
  switch (array.ndim()) {
    case 0:
      value.rows = 1;
      value.columns = 1;
      break;
    case 1:
      value.rows = count == 0 ? 0 : 1;
      value.columns = count;
      break;
    case 2:
      value.rows = static_cast<size_t>(array.shape(0));
      value.columns = static_cast<size_t>(array.shape(1));
      break;
    default:
      throw py::value_error("a parameter value has at most two dimensions");
  }
  value.data.assign(array.data(), array.data() + count);
  return value;
}

}  // namespace

std::vector<ParamChange> paramChanges(const std::vector<std::pair<int, ColumnOrderArray>>& values) {
  std::vector<ParamChange> changes;
  for (const auto& [index, array] : values) {
    if (index < 0 || index >= NUM_DIALOG_PARAMS) {
      throw py::value_error("no dialog parameter has index " + std::to_string(index));
    }
    changes.push_back({index, paramValue(array)});
  }
  return changes;
}

ColumnOrderArray paramArray(const zyArray* value) {
  const ParamValue held = ParamValue::of(value);
  ColumnOrderArray array(
      {static_cast<py::ssize_t>(held.rows), static_cast<py::ssize_t>(held.columns)});
  if (!held.data.empty()) {
    std::memcpy(array.mutable_data(), held.data.data(), held.data.size() * sizeof(double));
  }
  return array;
}

}  // namespace qfpython
