#include "channel/awgn.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

// A uniform number in (0, 1] from the upper 53 bits of a word: never 0, whose log is not finite.
double unitUniform(uint64_t word) {
  return static_cast<double>((word >> 11) + 1) * 0x1p-53;
}

}  // namespace

double noiseVariance(NoiseLevel level, double signalPower, double samplesPerSymbol,
                     double bitsPerSymbol) {
  constexpr double LN10 = 2.302585092994046;
  const double ratio = exactExp(level.db / 10.0 * LN10);
  switch (level.reference) {
    case NoiseReference::snr:
      return signalPower / ratio;
    case NoiseReference::esn0:
      return signalPower * samplesPerSymbol / ratio;
    case NoiseReference::ebn0:
      return signalPower * samplesPerSymbol / (bitsPerSymbol * ratio);
  }
  return signalPower / ratio;
}

ZigguratTable::ZigguratTable() {
  // 128 strips of equal area under e^{-x^2/2}: the base strip reaches past the tail's
  // start r, each strip above it starts where the one below ends.
  constexpr double TAIL = 3.442619855899;
  constexpr double AREA = 9.91256303526217e-3;
  const auto density = [](double x) { return exactExp(-0.5 * x * x); };
  edge[0] = AREA / density(TAIL);
  edge[1] = TAIL;
  for (size_t i = 1; i + 1 < LAYERS; ++i) {
    edge[i + 1] = std::sqrt(-2.0 * exactLog(AREA / edge[i] + density(edge[i])));
  }
  edge[LAYERS] = 0.0;
  for (size_t i = 0; i <= LAYERS; ++i) height[i] = density(edge[i]);
}

GaussianSource::GaussianSource(uint64_t seed) : words_(seed) {}

double GaussianSource::next() {
  for (;;) {
    // One word: the strip in its 7 low bits, the sign in the next, the position in the 53
    // high ones.
    const uint64_t word = nextWord();
    const size_t layer = word & (ZigguratTable::LAYERS - 1);
    const bool negative = ((word >> 7) & 1) != 0;
    const double x = static_cast<double>(word >> 11) * 0x1p-53 * table_.edge[layer];
    if (x < table_.edge[layer + 1]) return negative ? -x : x;  // inside the strip's core
    double value = 0.0;
    if (layer == 0) {
      // Beyond r: Marsaglia's tail method.
      double a = 0.0;
      double b = 0.0;
      do {
        a = -exactLog(unitUniform(nextWord())) / table_.edge[1];
        b = -exactLog(unitUniform(nextWord()));
      } while (b + b < a * a);
      value = table_.edge[1] + a;
    } else {
      // The wedge above the core: under the curve, or draw again.
      const double y = table_.height[layer] +
                       unitUniform(nextWord()) * (table_.height[layer + 1] - table_.height[layer]);
      if (!(y < exactExp(-0.5 * x * x))) continue;
      value = x;
    }
    return negative ? -value : value;
  }
}

void GaussianSource::fill(std::span<double> values) {
  for (double& value : values) value = next();
}

AwgnChannel::AwgnChannel(double variance, uint64_t seed)
    : sigma_(std::sqrt(variance / 2.0)), source_(seed) {}

void AwgnChannel::apply(std::span<double> interleaved) {
  constexpr size_t CHUNK = 512;
  double noise[CHUNK];
  for (size_t start = 0; start < interleaved.size(); start += CHUNK) {
    const size_t count = std::min(CHUNK, interleaved.size() - start);
    source_.fill(std::span<double>(noise, count));
    for (size_t i = 0; i < count; ++i) interleaved[start + i] += sigma_ * noise[i];
  }
}

}  // namespace qfchannel
