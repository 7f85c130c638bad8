// Interleaved re, im pairs, as the engine's streams carry them, as complex samples.
#pragma once

#include <complex>
#include <span>
#include <vector>

namespace qfsync {

// Throws std::invalid_argument for an odd count of values.
std::vector<std::complex<double>> complexSamples(std::span<const double> interleaved);

}  // namespace qfsync
