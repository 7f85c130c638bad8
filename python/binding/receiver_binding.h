// The receiving side in quarnelflux._engine: a demodulator made from a model's parameters,
// and the seeded AWGN channel.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

void addReceiver(pybind11::module_& m);

}  // namespace qfpython
