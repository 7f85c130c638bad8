// The points a receiver decides among, with the bit label each carries: the payload's
// alphabet as the transmitter's block sends it (from a compiled model, or built by hand for
// a stream made elsewhere). The sync library reads nothing else of the model.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace qfengine {
class Model;
}

namespace qfsync {

class Constellation {
 public:
  // Point i carries labels[i], `bitsPerSymbol` bits, the first sent most significant.
  // Throws std::invalid_argument for no points, a count of labels that differs, a label of
  // more bits than given, or points of no power.
  // `turnPerSymbol` is the angle the whole alphabet advances by from one symbol to the next
  // (0 for fixed points).
  Constellation(std::vector<std::complex<double>> points, std::vector<uint32_t> labels,
                int bitsPerSymbol, double turnPerSymbol = 0.0);

  // The points of a started model and the labels its input bits select them by. Throws
  // std::invalid_argument for a scheme a coherent receiver cannot decide symbol by symbol
  // (differential phase, offset quadrature) or for integer input.
  static Constellation ofModel(const qfengine::Model& model);
  // The points a stream's symbols lie on, for a receiver that synchronises to them without
  // deciding the bits from them: ofModel's, and for differential phase the ring of its steps,
  // which the phase offset added to every step turns by that offset each symbol. Throws as
  // ofModel does for offset quadrature and integer input.
  static Constellation ofStream(const qfengine::Model& model);

  std::span<const std::complex<double>> points() const { return points_; }
  uint32_t label(size_t index) const { return labels_[index]; }
  int bitsPerSymbol() const { return bits_; }
  // The mean power of the points, each equally likely.
  double meanPower() const { return meanPower_; }
  // The smallest turn that maps the points onto themselves (pi / 2 for square QAM and QPSK,
  // pi for BPSK, 2 pi for an alphabet with no symmetry): a receiver without a known
  // sequence cannot tell these turns apart.
  double ambiguity() const { return ambiguity_; }
  // The angle the alphabet advances by each symbol: symbol n lies on the points turned by n
  // times it (and by the carrier's phase).
  double turnPerSymbol() const { return turnPerSymbol_; }

  // The index of the point nearest to `value`.
  size_t nearest(std::complex<double> value) const;
  // The point whose label is `label`; throws std::out_of_range for a label no point carries.
  std::complex<double> pointOfLabel(uint32_t label) const;

  // The points for `bits` (0 or 1 each, bitsPerSymbol() a symbol, the first most
  // significant), the last symbol filled with zero bits: the mapping a transmitter without a
  // model uses.
  std::vector<std::complex<double>> map(std::span<const uint8_t> bits) const;
  // Appends the bitsPerSymbol() bits of point `index`'s label to `bits`.
  void appendBits(size_t index, std::vector<uint8_t>& bits) const;

 private:
  // The points a model sends and the labels its bits select them by.
  static Constellation labelledPoints(const qfengine::Model& model, double turnPerSymbol);

  std::vector<std::complex<double>> points_;
  std::vector<uint32_t> labels_;
  int bits_;
  double meanPower_ = 0.0;
  double ambiguity_ = 0.0;
  double turnPerSymbol_ = 0.0;
  std::vector<int32_t> indexOfLabel_;  // -1 for a label no point carries
};

// Square QAM (M = 4, 16, 64, ...) or M-PSK with Gray labels, of unit mean power: the
// alphabets of streams made without a model.
Constellation squareQam(int points);
Constellation psk(int points);

}  // namespace qfsync
