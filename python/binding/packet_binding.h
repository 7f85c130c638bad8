// Packets in quarnelflux._engine: the packet transmitter of a model (the block maps each
// payload's bits) and the synchronising packet receiver of the same model.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

void addPackets(pybind11::module_& m);

}  // namespace qfpython
