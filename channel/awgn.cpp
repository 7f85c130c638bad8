#include "channel/awgn.h"

#include <algorithm>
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

void GaussianSource::fill(std::span<double> values) {
  size_t written = 0;
  while (written < values.size()) {
    if (readyNext_ == READY) refill();
    const size_t count = std::min(values.size() - written, READY - readyNext_);
    std::copy_n(ready_.begin() + static_cast<std::ptrdiff_t>(readyNext_), count,
                values.begin() + static_cast<std::ptrdiff_t>(written));
    readyNext_ += count;
    written += count;
  }
}

void GaussianSource::refill() {
  // The polar method: a point uniform in the unit disc gives two independent normals. The
  // points are drawn first and turned into normals after, a batch at a time, so that the
  // slow steps of one pair overlap those of the next; the order of the stream is the order
  // the points were drawn in.
  constexpr size_t PAIRS = READY / 2;
  std::array<double, PAIRS + 1> us{};
  std::array<double, PAIRS + 1> vs{};
  std::array<double, PAIRS + 1> ss{};
  size_t accepted = 0;
  while (accepted < PAIRS) {
    const double u = signedUniform(nextWord());
    const double v = signedUniform(nextWord());
    const double s = u * u + v * v;
    us[accepted] = u;
    vs[accepted] = v;
    ss[accepted] = s;
    accepted += s < 1.0 && s != 0.0 ? 1 : 0;
  }
  for (size_t i = 0; i < PAIRS; ++i) {
    const double factor = std::sqrt(-2.0 * exactLog(ss[i]) / ss[i]);
    ready_[2 * i] = us[i] * factor;
    ready_[2 * i + 1] = vs[i] * factor;
  }
  readyNext_ = 0;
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
