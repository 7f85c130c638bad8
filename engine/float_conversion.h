// Output values rounded to float32, the one conversion behind every complex64 output: qfmod's
// cf32 sink and the Python package's complex64 arrays give the same bytes through it.
#pragma once

#include <cstddef>
#include <span>

namespace qfengine {

// Rounds each double to the nearest float into `out`, which holds in.size() floats. Built
// for the processor's widest vectors, the choice made once when the program loads; every
// variant rounds the same way.
void convertToFloat(std::span<const double> in, float* out);

}  // namespace qfengine
