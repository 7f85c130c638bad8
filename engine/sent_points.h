// The complex points a compiled model sends, one for each table index its input can reach:
// the table's points as they stand, a PAM amplitude on the in-phase axis, a DPSK step as the
// unit point it turns by; OQPSK's four points; for bit input only the first 2^k. The
// receiver decides among them and the channel takes the signal's power from them.
#pragma once

#include <complex>
#include <vector>

#include "engine/built_constellation.h"
#include "engine/model.h"

namespace qfengine {

// Table entry `index` as the point it sends: interleaved re, im as they stand; a phase step
// (`phaseSteps`, DPSK) as the unit point it turns the carrier by; a real amplitude on the
// in-phase axis.
std::complex<double> tablePoint(const BuiltConstellation& table, bool phaseSteps, size_t index);

// Of a started model (its table built). Throws BlockError when it has no table.
std::vector<std::complex<double>> sentPoints(const Model& model);

// The mean power of sentPoints: the power of a sample when every symbol is equally likely.
double meanPointPower(const std::vector<std::complex<double>>& points);

}  // namespace qfengine
