// The measures of received symbols in quarnelflux._engine: EVM, MER, the SNR after the
// matched filter and its M2M4 estimate, against decided or known points.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

void addMeasures(pybind11::module_& m);

}  // namespace qfpython
