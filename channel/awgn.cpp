#include "channel/awgn.h"

#include <cmath>

#include "channel/exact_log.h"

namespace qfchannel {
namespace {

uint64_t splitmix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr uint64_t rotateLeft(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

// A uniform number in [-1, 1) from the upper 53 bits of a word.
double signedUniform(uint64_t word) {
  constexpr double STEP = 0x1p-52;
  return static_cast<double>(word >> 11) * STEP - 1.0;
}

}  // namespace

double noiseVariance(NoiseLevel level, double signalPower, double samplesPerSymbol,
                     double bitsPerSymbol) {
  const double ratio = std::pow(10.0, level.db / 10.0);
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

GaussianSource::GaussianSource(uint64_t seed) {
  uint64_t mix = seed;
  for (uint64_t& word : state_) word = splitmix64(mix);
}

uint64_t GaussianSource::nextWord() {
  const uint64_t result = rotateLeft(state_[0] + state_[3], 23) + state_[0];
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotateLeft(state_[3], 45);
  return result;
}

namespace {

// The polar method's factor sqrt(-2 ln s / s) of each s in place. The iterations are
// independent, so a processor with AVX2 takes four at a time; the operations, and so the
// bits, are the same either way.
__attribute__((target_clones("avx2", "default"), optimize("tree-vectorize"))) void polarFactors(
    double* values, size_t count) {
  for (size_t p = 0; p < count; ++p) values[p] = std::sqrt(-2.0 * exactLog(values[p]) / values[p]);
}

}  // namespace

void GaussianSource::fill(std::span<double> values) {
  size_t i = 0;
  if (hasSpare_ && i < values.size()) {
    values[i++] = spare_;
    hasSpare_ = false;
  }
  // The polar method: a point uniform in the unit disc gives two independent normals. The
  // points of a batch are drawn first, in the stream's order, and their factors computed
  // after: each factor's logarithm is a long chain of dependent operations, and the
  // batch's chains, independent of one another, then overlap.
  constexpr size_t BATCH = 64;
  double us[BATCH];
  double vs[BATCH];
  double factors[BATCH];
  while (i < values.size()) {
    const size_t pairs = std::min(BATCH, (values.size() - i + 1) / 2);
    for (size_t p = 0; p < pairs; ++p) {
      double u = 0.0;
      double v = 0.0;
      double s = 0.0;
      do {
        u = signedUniform(nextWord());
        v = signedUniform(nextWord());
        s = u * u + v * v;
      } while (s >= 1.0 || s == 0.0);
      us[p] = u;
      vs[p] = v;
      factors[p] = s;
    }
    polarFactors(factors, pairs);
    for (size_t p = 0; p < pairs; ++p) {
      values[i++] = us[p] * factors[p];
      if (i < values.size()) {
        values[i++] = vs[p] * factors[p];
      } else {
        spare_ = vs[p] * factors[p];
        hasSpare_ = true;
      }
    }
  }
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
