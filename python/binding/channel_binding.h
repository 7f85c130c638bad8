// The channel in quarnelflux._engine: samples through every impairment a channel's settings
// ask for, the settings given as the JSON a recording's metadata states them in.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

void addChannel(pybind11::module_& m);

}  // namespace qfpython
