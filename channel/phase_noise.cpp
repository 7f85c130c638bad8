#include "channel/phase_noise.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"
#include "quarnelflux/angles.h"

namespace qfchannel {
namespace {

constexpr double SMALL_ANGLE = 0.1;
constexpr size_t BLOCK = PhaseNoise::BLOCK;
constexpr size_t CHUNK = 512;
constexpr size_t MOST_BLOCKS = CHUNK / BLOCK + 1;

static_assert(PhaseNoise::SAMPLES_BETWEEN_SETTINGS % BLOCK == 0 && CHUNK % BLOCK == 0,
              "a setting and a chunk start a block");

// e^{i angle} for each angle: the short series for every one (the same operations for every
// element, so the loop runs in vector lanes of any width with the same bits), then exactly for
// those too large for it.
#define QF_CLONED __attribute__((target_clones("avx2", "default")))
QF_CLONED void turnsOf(const double* __restrict angle, size_t count, double* __restrict re,
                       double* __restrict im) {
  size_t large = 0;
  for (size_t i = 0; i < count; ++i) {
    const SinCos turn = smallAngleSinCos(angle[i]);
    re[i] = turn.cos;
    im[i] = turn.sin;
    large += std::abs(angle[i]) > SMALL_ANGLE ? 1 : 0;
  }
  if (large == 0) return;
  for (size_t i = 0; i < count; ++i) {
    if (std::abs(angle[i]) > SMALL_ANGLE) {
      const SinCos turn = exactSinCosTurns(angle[i] / TWO_PI);
      re[i] = turn.cos;
      im[i] = turn.sin;
    }
  }
}

// x[i] times the rotation (blockRe[i], blockIm[i]) times (re[i], im[i]), in that order.
QF_CLONED void rotate(double* __restrict x, const double* __restrict blockRe,
                      const double* __restrict blockIm, const double* __restrict re,
                      const double* __restrict im, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const double rr = blockRe[i] * re[i] - blockIm[i] * im[i];
    const double ri = blockRe[i] * im[i] + blockIm[i] * re[i];
    const double xr = x[2 * i];
    const double xi = x[2 * i + 1];
    x[2 * i] = xr * rr - xi * ri;
    x[2 * i + 1] = xr * ri + xi * rr;
  }
}
#undef QF_CLONED

}  // namespace

PhaseNoise::PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed)
    : stepDeviation_(std::sqrt(TWO_PI * settings.linewidth)), source_(seed) {}

void PhaseNoise::apply(std::span<std::complex<double>> samples) {
  double steps[CHUNK];
  double angle[CHUNK];
  double re[CHUNK];
  double im[CHUNK];
  double blockRe[CHUNK];
  double blockIm[CHUNK];
  double whole[MOST_BLOCKS];
  double wholeRe[MOST_BLOCKS];
  double wholeIm[MOST_BLOCKS];
  const double deviation = stepDeviation_;
  size_t done = 0;
  while (done < samples.size()) {
    if (sinceSet_ == SAMPLES_BETWEEN_SETTINGS) {
      turns_ = wrappedTurns(turns_);
      const SinCos exact = exactSinCosTurns(turns_);
      block_ = {exact.cos, exact.sin};
      theta_ = 0.0;
      sinceSet_ = 0;
    }
    const size_t count =
        std::min({CHUNK, samples.size() - done, SAMPLES_BETWEEN_SETTINGS - sinceSet_});
    for (size_t taken = 0; taken < count;) {
      if (pooled_ == POOL) {
        source_.fillPairs(pool_);
        pooled_ = 0;
      }
      const size_t take = std::min(count - taken, POOL - pooled_);
      std::copy_n(pool_.data() + pooled_, take, steps + taken);
      pooled_ += take;
      taken += take;
    }
    // Each sample's angle from its block's start, and each finished block's whole turn: one
    // sample at a time up to a block's start, then whole blocks, then the rest.
    double theta = theta_;
    double turns = turns_;
    size_t blocks = 0;
    const auto angleOf = [&](size_t k) {
      angle[k] = theta;
      theta += deviation * steps[k];
      if ((sinceSet_ + k + 1) % BLOCK == 0) {
        turns += theta / TWO_PI;
        whole[blocks++] = theta;
        theta = 0.0;
      }
    };
    size_t i = 0;
    for (; i < count && (sinceSet_ + i) % BLOCK != 0; ++i) angleOf(i);
    const size_t firstWhole = i;
    for (; i + BLOCK <= count; i += BLOCK) {
      double t = theta;
      for (size_t j = 0; j < BLOCK; ++j) {
        angle[i + j] = t;
        t += deviation * steps[i + j];
      }
      turns += t / TWO_PI;
      whole[blocks++] = t;
      theta = 0.0;
    }
    const size_t lastWhole = i;
    for (; i < count; ++i) angleOf(i);
    turnsOf(angle, count, re, im);
    turnsOf(whole, blocks, wholeRe, wholeIm);
    // The blocks' phasors, one chain of products, spread over their samples.
    std::complex<double> block = block_;
    size_t b = 0;
    const auto spread = [&](size_t k) {
      blockRe[k] = block.real();
      blockIm[k] = block.imag();
      if ((sinceSet_ + k + 1) % BLOCK == 0) {
        block = product(block, {wholeRe[b], wholeIm[b]});
        ++b;
      }
    };
    for (i = 0; i < firstWhole; ++i) spread(i);
    for (; i < lastWhole; i += BLOCK) {
      for (size_t j = 0; j < BLOCK; ++j) {
        blockRe[i + j] = block.real();
        blockIm[i + j] = block.imag();
      }
      block = product(block, {wholeRe[b], wholeIm[b]});
      ++b;
    }
    for (; i < count; ++i) spread(i);
    // std::complex<double> is two doubles, re then im.
    rotate(reinterpret_cast<double*>(samples.data() + done), blockRe, blockIm, re, im, count);
    block_ = block;
    theta_ = theta;
    turns_ = turns;
    sinceSet_ += count;
    done += count;
  }
}

}  // namespace qfchannel
