/*
 * Turns a built constellation table into the points a model can send and averages their power.
 * sentPoints first cuts the entry count to what the scheme and the input can reach, then converts
 * each entry through tablePoint.
 */
#include "engine/sent_points.h"

#include <algorithm>
#include <cmath>

#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"

namespace qfengine {

std::complex<double> tablePoint(const BuiltConstellation& table, bool phaseSteps, size_t index) {
  if (table.complex) return {table.values[2 * index], table.values[2 * index + 1]};
  if (phaseSteps) return {std::cos(table.values[index]), std::sin(table.values[index])};
  return {table.values[index], 0.0};
}

std::vector<std::complex<double>> sentPoints(const Model& model) {
  const SymbolAlphabet alphabet = symbolAlphabet(model.params());
  const SchemeTraits& traits = schemeTraits(alphabet.scheme);
  const BuiltConstellation table = builtConstellation(model);
  size_t entries = static_cast<size_t>(table.entries);
  if (traits.fixedPoints > 0) entries = std::min(entries, static_cast<size_t>(traits.fixedPoints));
  // k bits address 2^k entries: with k = 3, a table of 10 entries gives 8 points. From 32 bits up
  // no cap is applied, which also keeps the shift within the width of size_t.
  if (alphabet.bitInput && alphabet.bits < 32) {
    entries = std::min(entries, size_t{1} << alphabet.bits);
  }
  std::vector<std::complex<double>> points;
  points.reserve(entries);
  const bool phaseSteps = traits.symbol == SchemeSymbol::phaseTurn;
  for (size_t i = 0; i < entries; ++i) points.push_back(tablePoint(table, phaseSteps, i));
  return points;
}

double meanPointPower(const std::vector<std::complex<double>>& points) {
  if (points.empty()) return 0.0;
  double sum = 0.0;
  // std::norm is the squared magnitude, so 3+4i adds 25.
  for (const std::complex<double>& point : points) sum += std::norm(point);
  return sum / static_cast<double>(points.size());
}

}  // namespace qfengine
