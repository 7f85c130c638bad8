// The module's one exported symbol, which the module defines and the engine finds by name.
//
// A negative left-hand count is a direct call from an engine: its record travels as element
// RECORD_LEFT_HAND of the left-hand list, the flag as the first real element of right-hand
// argument FLAG_ARGUMENT (call_arguments.h, call_flags.h). Any other count is a sizes query,
// which stores the sizes vector as element 0 of the left-hand list or raises its message.
#pragma once

#include "quarnelflux/zy_array.h"

extern "C" {

__attribute__((visibility("default"))) void vekFunction(int nlhs, zyArray* plhs[], int nrhs,
                                                        const zyArray* prhs[]);

}  // extern "C"

// The entry's type and the name it is exported under, for an engine that opens a module.
using VekEntry = decltype(&vekFunction);
inline constexpr const char* VEK_ENTRY_NAME = "vekFunction";
