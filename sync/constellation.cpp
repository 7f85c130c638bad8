/*
 * Builds and queries the table of points a receiver decides among, each tied to its bit label.
 * Points come from a model through labelledPoints, or from squareQam and psk, and all of them pass
 * through the one constructor, which checks them and derives the mean power, the label's index and
 * the smallest symmetry turn. After that nothing changes, and the lookups only read what was
 * derived. Going from bits to points uses the label index; going from a received value to bits
 * uses nearest and then appendBits.
 */
#include "sync/constellation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "engine/bit_labels.h"
#include "engine/model.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/angles.h"
#include "quarnelflux/dialog_params.h"
#include "quarnelflux/scheme_traits.h"

namespace qfsync {
namespace {

// Whether turning every point by `turn` lands on a point, to a part in 1e6 of the spacing's
// scale.
bool mapsOntoItself(std::span<const std::complex<double>> points, double turn, double scale) {
  const std::complex<double> rotation = std::polar(1.0, turn);
  const double tolerance = 1e-6 * scale;
  // One direction is enough: a rotation keeps distinct points distinct, so if each turned point
  // meets a partner the whole set is covered, given points spaced wider than the tolerance. The
  // cost grows with the square of the point count.
  return std::all_of(points.begin(), points.end(), [&](std::complex<double> point) {
    const std::complex<double> turned = point * rotation;
    return std::any_of(points.begin(), points.end(), [&](std::complex<double> other) {
      return std::abs(turned - other) < tolerance;
    });
  });
}

}  // namespace

Constellation::Constellation(std::vector<std::complex<double>> points, std::vector<uint32_t> labels,
                             int bitsPerSymbol, double turnPerSymbol)
    : points_(std::move(points)),
      labels_(std::move(labels)),
      bits_(bitsPerSymbol),
      turnPerSymbol_(turnPerSymbol) {
  if (points_.empty()) throw std::invalid_argument("a constellation needs at least one point");
  if (labels_.size() != points_.size()) {
    throw std::invalid_argument(
        "a constellation needs one label a point: " + std::to_string(points_.size()) + " points, " +
        std::to_string(labels_.size()) + " labels");
  }
  // Checked before the shift below, which it keeps to a table of at most 65536 entries.
  if (bits_ < 1 || bits_ > 16) {
    throw std::invalid_argument("bits a symbol must be 1 to 16, not " + std::to_string(bits_));
  }
  indexOfLabel_.assign(size_t{1} << bits_, -1);
  for (size_t i = 0; i < labels_.size(); ++i) {
    // Must come before the write, as the label is the table's index.
    if (labels_[i] >= indexOfLabel_.size()) {
      throw std::invalid_argument("label " + std::to_string(labels_[i]) + " has more than " +
                                  std::to_string(bits_) + " bits");
    }
    // If two points share a label, the later one is what pointOfLabel returns, while label() still
    // gives it for both.
    indexOfLabel_[labels_[i]] = static_cast<int32_t>(i);
    meanPower_ += std::norm(points_[i]);
  }
  meanPower_ /= static_cast<double>(points_.size());
  // Written as a negation so that a mean that is not a number is refused too.
  if (!(meanPower_ > 0.0)) throw std::invalid_argument("a constellation's points need power");

  // The largest order of symmetry among a few small ones and the point count (M-PSK).
  ambiguity_ = TWO_PI;
  const double scale = std::sqrt(meanPower_);
  std::vector<int> orders{static_cast<int>(points_.size()), 12, 8, 6, 4, 3, 2};
  for (int order : orders) {
    // Only a smaller turn than the best so far is tested. 16-QAM fails at 16, 12, 8 and 6, holds
    // at 4 and so gets pi / 2; orders 3 and 2 are then skipped. A single point's order of 1 is
    // skipped as well.
    if (order >= 2 && TWO_PI / order < ambiguity_ && mapsOntoItself(points_, TWO_PI / order, scale))
      ambiguity_ = TWO_PI / order;
  }
}

Constellation Constellation::ofModel(const qfengine::Model& model) {
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(model.params());
  const SchemeTraits& traits = schemeTraits(alphabet.scheme);
  if (traits.symbol == SchemeSymbol::phaseTurn || traits.symbol == SchemeSymbol::delayedPoint) {
    throw std::invalid_argument(std::string(traits.label) +
                                " cannot be received symbol by symbol against fixed points");
  }
  return labelledPoints(model, 0.0);
}

Constellation Constellation::ofStream(const qfengine::Model& model) {
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(model.params());
  // Other schemes go through ofModel, so its refusal of delayedPoint holds here too.
  if (schemeTraits(alphabet.scheme).symbol != SchemeSymbol::phaseTurn) return ofModel(model);
  // Each symbol is the last one turned by a step: the steps' ring, turned by the sum of the
  // steps so far. Their common part, the phase offset, builds up symbol by symbol.
  return labelledPoints(model, wrapPhase(model.params().first(PARAM_PHASE_OFFSET)));
}

Constellation Constellation::labelledPoints(const qfengine::Model& model, double turnPerSymbol) {
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(model.params());
  if (!alphabet.bitInput) throw std::invalid_argument("needs bit input: the receivers give bits");
  std::vector<std::complex<double>> points = qfengine::sentPoints(model);
  std::vector<uint32_t> labels;
  for (size_t i = 0; i < points.size(); ++i) {
    // A point without a bit label takes its own index, which the constructor still checks against
    // the bits a symbol.
    labels.push_back(static_cast<uint32_t>(qfengine::bitLabel(alphabet, i).value_or(i)));
  }
  return Constellation(std::move(points), std::move(labels), alphabet.bits, turnPerSymbol);
}

size_t Constellation::nearest(std::complex<double> value) const {
  size_t best = 0;
  double bestDistance = std::norm(value - points_[0]);
  for (size_t i = 1; i < points_.size(); ++i) {
    const double distance = std::norm(value - points_[i]);
    // The strict comparison gives a tie to the lower index. A value that is not a number never
    // compares less, so it yields index 0.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

std::complex<double> Constellation::pointOfLabel(uint32_t label) const {
  // The range test comes first so that the table is not read past its end; the -1 test keeps the
  // cast below from a negative index.
  if (label >= indexOfLabel_.size() || indexOfLabel_[label] < 0) {
    throw std::out_of_range("no point carries label " + std::to_string(label));
  }
  return points_[static_cast<size_t>(indexOfLabel_[label])];
}

std::vector<std::complex<double>> Constellation::map(std::span<const uint8_t> bits) const {
  const size_t k = static_cast<size_t>(bits_);
  std::vector<std::complex<double>> symbols;
  // Rounded up for a partly filled last symbol: 10 bits at 4 a symbol make 3 symbols.
  symbols.reserve((bits.size() + k - 1) / k);
  for (size_t first = 0; first < bits.size(); first += k) {
    uint32_t label = 0;
    for (size_t i = 0; i < k; ++i) {
      // With 4 bits a symbol, 1 0 1 1 gives label 11, and a leftover 1 0 is filled to 1000, label
      // 8.
      label = (label << 1) | (first + i < bits.size() ? (bits[first + i] & 1U) : 0U);
    }
    symbols.push_back(pointOfLabel(label));
  }
  return symbols;
}

void Constellation::appendBits(size_t index, std::vector<uint8_t>& bits) const {
  const uint32_t label = labels_[index];
  // From the top bit down, the order in which map reads them. The caller must pass an index below
  // the point count.
  for (int i = bits_ - 1; i >= 0; --i) bits.push_back(static_cast<uint8_t>((label >> i) & 1U));
}

Constellation squareQam(int points) {
  const int side = static_cast<int>(std::lround(std::sqrt(points)));
  const int axisBits = static_cast<int>(std::lround(std::log2(side)));
  // The rounded values are checked in integers: 32 gives side 6, and 36 is not 32; 36 gives side 6
  // but 3 axis bits, and 8 is not 6.
  if (side * side != points || (1 << axisBits) != side || side < 2) {
    throw std::invalid_argument("square QAM needs 4, 16, 64, ... points, not " +
                                std::to_string(points));
  }
  // Levels -(side-1) .. side-1 in steps of 2; mean power 2 (side^2 - 1) / 3.
  const double scale = 1.0 / std::sqrt(2.0 * (side * side - 1) / 3.0);
  std::vector<std::complex<double>> values;
  std::vector<uint32_t> labels;
  for (int column = 0; column < side; ++column) {
    for (int row = 0; row < side; ++row) {
      values.emplace_back((2 * column - side + 1) * scale, (2 * row - side + 1) * scale);
      // Levels 0, 1, 2, 3 become 0, 1, 3, 2, so neighbours along an axis differ in one bit.
      const auto gray = [](int value) { return static_cast<uint32_t>(value ^ (value >> 1)); };
      // The column's bits are the high half, sent first. In 16-QAM column 2, row 1 is the point
      // (1, -1) / sqrt(10), with label 3 * 4 + 1 = 13.
      labels.push_back((gray(column) << axisBits) | gray(row));
    }
  }
  return Constellation(std::move(values), std::move(labels), 2 * axisBits);
}

Constellation psk(int points) {
  const int bits = static_cast<int>(std::lround(std::log2(points)));
  // Rounding alone would let 12 through as 4 bits; 1 << 4 is 16, so it is refused.
  if (points < 2 || (1 << bits) != points) {
    throw std::invalid_argument("PSK needs 2, 4, 8, ... points, not " + std::to_string(points));
  }
  std::vector<std::complex<double>> values;
  std::vector<uint32_t> labels;
  // QPSK sits on the diagonals, as square QAM's four points do.
  const double first = points == 4 ? std::numbers::pi / 4.0 : 0.0;
  for (int i = 0; i < points; ++i) {
    values.push_back(std::polar(1.0, first + TWO_PI * i / points));
    // Gray labels also close the ring: with 8 points the last label is 4 and the first 0, one bit
    // apart.
    labels.push_back(static_cast<uint32_t>(i ^ (i >> 1)));
  }
  return Constellation(std::move(values), std::move(labels), bits);
}

}  // namespace qfsync
