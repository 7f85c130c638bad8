// The block's entry called the way a person calls it at the host console: no engine
// record, the right-hand arguments as typed, room for the left-hand results.
#pragma once

#include <span>
#include <vector>

#include "engine/module.h"
#include "quarnelflux/zy_array.h"

namespace qfengine {

// Calls vekFunction(nlhs, plhs, rhs.size(), rhs) with nlhs >= 0 and returns the real
// elements of the first result (the sizes vector). Throws BlockError with the message the
// block raises, or with the engine's own when the block returns no result.
std::vector<double> consoleCall(const Module& module, int nlhs,
                                std::span<const zyArray* const> rhs);

}  // namespace qfengine
