// Dialog parameter values from the numpy arrays the package hands over.
#pragma once

#include <pybind11/numpy.h>

#include <utility>
#include <vector>

#include "python/binding/param_value.h"

namespace qfpython {

using ColumnOrderArray =
    pybind11::array_t<double, pybind11::array::f_style | pybind11::array::forcecast>;

// Each (index, value) pair as a change of that parameter. Raises ValueError for an index
// that names no parameter or a value of more than two dimensions.
std::vector<ParamChange> paramChanges(const std::vector<std::pair<int, ColumnOrderArray>>& values);

// A host array as a numpy array of its rows and columns, in column order.
ColumnOrderArray paramArray(const zyArray* value);

}  // namespace qfpython
