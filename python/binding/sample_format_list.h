// The engine's table of sample formats as the Python package reads it.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

// Adds sample_formats() to the module: a list of dicts, one a format in the table's order.
void addSampleFormats(pybind11::module_& module);

}  // namespace qfpython
