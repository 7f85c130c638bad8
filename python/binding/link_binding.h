// The link measurement's part of quarnelflux._engine: a model's link (its blocks, its
// measurement on threads, its interval and theory), the tally that sums blocks in order.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

// `mainThread` is threading.main_thread().ident, in which Python runs signal handlers.
void addLink(pybind11::module_& m, unsigned long mainThread);

}  // namespace qfpython
