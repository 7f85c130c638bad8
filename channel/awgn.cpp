#include "channel/awgn.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

// A uniform number in (0, 1] from the upper 53 bits of a word: never 0, whose log is not finite.
double unitUniform(uint64_t word) {
  return static_cast<double>((word >> 11) + 1) * 0x1p-53;
}

// The upper 53 bits of a word as a double. Converted as a signed integer, which they fit: one
// instruction, where an unsigned 64-bit conversion needs a test and two paths.
inline double upperBits(uint64_t word) {
  return static_cast<double>(static_cast<int64_t>(word >> 11));
}

// `value` with its sign flipped when bit 7 of the word is set: an xor of the sign bit, the
// same bits as negating it, without a branch on a random bit.
inline double withSign(double value, uint64_t word) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(value) ^
                               ((word << 56) & (uint64_t{1} << 63)));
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

const ZigguratTable& ZigguratTable::shared() {
  static const ZigguratTable table;
  return table;
}

GaussianSource::GaussianSource(uint64_t seed) : words_(seed), table_(&ZigguratTable::shared()) {}

namespace {

// Whether y lies under the density at x, for an x of strip `layer`'s wedge (between its edges)
// and a y between its heights. The chord through the strip's corners and the tangent at one
// of them bound the density from either side, as its curvature gives (convex beyond 1,
// concave before), and settle most draws without the exponential; MARGIN is far beyond their
// roundings and exactExp's few units in the last place, so every answer is the one the
// density itself gives.
bool underDensity(const ZigguratTable& table, size_t layer, double x, double y) {
  constexpr double MARGIN = 1e-12;
  const double left = table.edge[layer + 1];
  const double right = table.edge[layer];
  const double high = table.height[layer + 1];
  const double low = table.height[layer];
  const double chord = low + (right - x) * ((high - low) / (right - left));
  if (left >= 1.0) {
    // Convex: under the chord, over the tangent at the right corner.
    if (!(y < chord + MARGIN)) return false;
    if (y < low + (right - x) * (low * right) - MARGIN) return true;
  } else if (right <= 1.0) {
    // Concave: over the chord, under the tangent at the left corner.
    if (y < chord - MARGIN) return true;
    if (!(y < high - (x - left) * (high * left) + MARGIN)) return false;
  }
  return y < exactExp(-0.5 * x * x);
}

// A number drawn past its strip's core, and the generator after it.
struct SlowDraw {
  double value;
  UniformWords words;
};

// The word's x lies outside its strip's core: the tail, the wedge, or a fresh draw. The
// generator goes in and out by value, so that the fast path keeps it in registers.
__attribute__((noinline)) SlowDraw beyondCore(const ZigguratTable& table, UniformWords words,
                                              uint64_t word, double x) {
  for (;;) {
    const size_t layer = word & (ZigguratTable::LAYERS - 1);
    if (layer == 0) {
      // Beyond r: Marsaglia's tail method.
      double a = 0.0;
      double b = 0.0;
      do {
        a = -exactLog(unitUniform(words.next())) / table.edge[1];
        b = -exactLog(unitUniform(words.next()));
      } while (b + b < a * a);
      return {withSign(table.edge[1] + a, word), words};
    }
    // The wedge above the core: under the curve, or draw again.
    const double y = table.height[layer] +
                     unitUniform(words.next()) * (table.height[layer + 1] - table.height[layer]);
    if (underDensity(table, layer, x, y)) return {withSign(x, word), words};
    word = words.next();
    const size_t next = word & (ZigguratTable::LAYERS - 1);
    x = upperBits(word) * 0x1p-53 * table.edge[next];
    if (x < table.edge[next + 1]) return {withSign(x, word), words};
  }
}

}  // namespace

namespace {

// The number of a 32-bit half word: its strip in the 7 low bits, its sign in the next and its
// position in the 24 above them, drawing more words where it lies beyond its strip's core.
double fromHalf(const ZigguratTable& table, uint64_t half, UniformWords& words) {
  const size_t layer = half & (ZigguratTable::LAYERS - 1);
  const double x =
      static_cast<double>(static_cast<int64_t>(half >> 8)) * 0x1p-24 * table.edge[layer];
  if (x < table.edge[layer + 1]) [[likely]]
    return withSign(x, half);
  const SlowDraw slow = beyondCore(table, words, half, x);
  words = slow.words;
  return slow.value;
}

}  // namespace

void GaussianSource::fillPairs(std::span<double> values) {
  if (values.size() % 2 != 0) throw std::invalid_argument("fillPairs: an odd count");
  UniformWords words = words_;
  double* out = values.data();
  for (size_t i = 0; i < values.size(); i += 2) {
    const uint64_t word = words.next();
    out[i] = fromHalf(*table_, word & 0xffffffffU, words);
    out[i + 1] = fromHalf(*table_, word >> 32, words);
  }
  words_ = words;
}

// One word a number: the strip in its 7 low bits, the sign in the next, the position in the
// 53 high ones. Nearly every number lies inside its strip's core; the rest go out of line.
template <typename Store>
void GaussianSource::draw(size_t count, Store store) {
  const ZigguratTable& table = *table_;
  UniformWords words = words_;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t word = words.next();
    const size_t layer = word & (ZigguratTable::LAYERS - 1);
    const double x = upperBits(word) * 0x1p-53 * table.edge[layer];
    if (x < table.edge[layer + 1]) [[likely]] {
      store(i, withSign(x, word));
    } else {
      const SlowDraw slow = beyondCore(table, words, word, x);
      words = slow.words;
      store(i, slow.value);
    }
  }
  words_ = words;
}

void GaussianSource::fill(std::span<double> values) {
  double* out = values.data();
  draw(values.size(), [out](size_t i, double value) { out[i] = value; });
}

void GaussianSource::addScaled(std::span<double> values, double scale) {
  double* out = values.data();
  draw(values.size(), [out, scale](size_t i, double value) { out[i] += scale * value; });
}

AwgnChannel::AwgnChannel(double variance, uint64_t seed)
    : sigma_(std::sqrt(variance / 2.0)), source_(seed) {}

void AwgnChannel::apply(std::span<double> interleaved) {
  source_.addScaled(interleaved, sigma_);
}

}  // namespace qfchannel
