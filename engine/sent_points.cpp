/*
 * Lists the complex points that a model's input can select and averages their power. sentPoints
 * takes the table's size, lowers it to the indices in reach, then turns each entry into a point
 * according to how the table stores it.
 */
#include "engine/sent_points.h"

#include <algorithm>
#include <cmath>

#include "engine/built_constellation.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"

namespace qfengine {

std::vector<std::complex<double>> sentPoints(const Model& model) {
  const SymbolAlphabet alphabet = symbolAlphabet(model.params());
  const SchemeTraits& traits = schemeTraits(alphabet.scheme);
  const BuiltConstellation table = builtConstellation(model);
  size_t entries = static_cast<size_t>(table.entries);
  if (traits.fixedPoints > 0) entries = std::min(entries, static_cast<size_t>(traits.fixedPoints));
  // With 2 bits and 8 entries, only the first 4 stay. The test on 32 keeps the shift within range.
  if (alphabet.bitInput && alphabet.bits < 32) {
    entries = std::min(entries, size_t{1} << alphabet.bits);
  }
  std::vector<std::complex<double>> points;
  points.reserve(entries);
  for (size_t i = 0; i < entries; ++i) {
    if (table.complex) {
      points.emplace_back(table.values[2 * i], table.values[2 * i + 1]);
    } else if (traits.symbol == SchemeSymbol::phaseTurn) {
      // The entry is an angle: pi/2 becomes a point at 1 on the imaginary axis.
      points.emplace_back(std::cos(table.values[i]), std::sin(table.values[i]));
    } else {
      points.emplace_back(table.values[i], 0.0);
    }
  }
  return points;
}

double meanPointPower(const std::vector<std::complex<double>>& points) {
  if (points.empty()) return 0.0;
  double sum = 0.0;
  // std::norm is the squared magnitude, so amplitudes 1 and 3 average to (1 + 9) / 2 = 5.
  for (const std::complex<double>& point : points) sum += std::norm(point);
  return sum / static_cast<double>(points.size());
}

}  // namespace qfengine
