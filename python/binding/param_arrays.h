// Dialog parameter values as the package hands them over: (index, numpy array) pairs.
#pragma once

#include <pybind11/numpy.h>

#include <utility>
#include <vector>

#include "python/binding/param_value.h"

namespace qfpython {

using ColumnOrderArray =
    pybind11::array_t<double, pybind11::array::f_style | pybind11::array::forcecast>;

// Each array of at most two dimensions taken the way an array literal gives it: a scalar is
// 1x1, a vector of n is one row of n, an empty array is 0x0. Raises ValueError for an index
// that names no parameter or an array of more dimensions.
std::vector<ParamChange> paramChanges(const std::vector<std::pair<int, ColumnOrderArray>>& values);

}  // namespace qfpython
