#include "channel/carrier_offset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "channel/exact_math.h"

namespace qfchannel {

static_assert(CarrierOffset::SAMPLES_BETWEEN_SETTINGS % CarrierOffset::CHAINS == 0,
              "a setting starts every chain afresh at chain 0");
namespace {

// Four doubles in one vector (GCC's and Clang's vector extension): two complex numbers.
using Quad = double __attribute__((vector_size(32)));
constexpr size_t QUADS = CarrierOffset::CHAINS / 2;

// a *= b for two complex pairs at once, given b's re twice and its im twice with the signs
// -, +: the product() of exact_math.h bit for bit, re a.re b.re + (-(a.im b.im)), which is
// a.re b.re - a.im b.im exactly, and im the same two products' sum. By reference: a function
// taking or giving these vectors by value would change its ABI in the clone built without
// AVX, which clang refuses even where the call is inlined.
[[gnu::always_inline]] inline void multiplyBy(Quad& a, const Quad& bRe, const Quad& bImSigned) {
  const Quad aSwapped = __builtin_shufflevector(a, a, 1, 0, 3, 2);
  a = a * bRe + aSwapped * bImSigned;
}

// `groups` groups of CHAINS samples, sample j of a group turned by chain j's phasor, then the
// phasor by the step. `phasors` and `x` are complex numbers, re then im.
__attribute__((target_clones("avx2", "default"))) void rotateGroups(double* x, size_t groups,
                                                                    double* phasors,
                                                                    std::complex<double> step) {
  const Quad minusPlus = {-1.0, 1.0, -1.0, 1.0};
  Quad p[QUADS];
  for (size_t q = 0; q < QUADS; ++q) std::memcpy(&p[q], phasors + 4 * q, sizeof p[q]);
  const Quad stepRe = {step.real(), step.real(), step.real(), step.real()};
  const Quad stepIm = Quad{step.imag(), step.imag(), step.imag(), step.imag()} * minusPlus;
  for (size_t g = 0; g < groups; ++g) {
    double* group = x + 2 * CarrierOffset::CHAINS * g;
    for (size_t q = 0; q < QUADS; ++q) {
      Quad samples;
      std::memcpy(&samples, group + 4 * q, sizeof samples);
      const Quad re = __builtin_shufflevector(p[q], p[q], 0, 0, 2, 2);
      const Quad im = __builtin_shufflevector(p[q], p[q], 1, 1, 3, 3) * minusPlus;
      multiplyBy(samples, re, im);
      std::memcpy(group + 4 * q, &samples, sizeof samples);
      multiplyBy(p[q], stepRe, stepIm);
    }
  }
  for (size_t q = 0; q < QUADS; ++q) std::memcpy(phasors + 4 * q, &p[q], sizeof p[q]);
}

}  // namespace

CarrierOffset::CarrierOffset(const CarrierSettings& settings)
    : frequency_(settings.frequency),
      settingAdvance_(wrappedTurns(settings.frequency * SAMPLES_BETWEEN_SETTINGS)),
      turns_(wrappedTurns(settings.phase / 6.28318530717958647693)),
      sinceSet_(SAMPLES_BETWEEN_SETTINGS) {
  const SinCos step = exactSinCosTurns(wrappedTurns(settings.frequency * CHAINS));
  step_ = {step.cos, step.sin};
}

void CarrierOffset::set() {
  for (size_t j = 0; j < CHAINS; ++j) {
    const SinCos exact =
        exactSinCosTurns(wrappedTurns(turns_ + frequency_ * static_cast<double>(j)));
    phasors_[j] = {exact.cos, exact.sin};
  }
  turns_ = wrappedTurns(turns_ + settingAdvance_);
  sinceSet_ = 0;
}

void CarrierOffset::apply(std::span<std::complex<double>> samples) {
  std::complex<double>* x = samples.data();
  size_t left = samples.size();
  const std::complex<double> step = step_;
  while (left > 0) {
    if (sinceSet_ == SAMPLES_BETWEEN_SETTINGS) set();
    const size_t run = std::min(left, SAMPLES_BETWEEN_SETTINGS - sinceSet_);
    // The phasors in locals: the stores to `samples` could otherwise alias them.
    std::array<std::complex<double>, CHAINS> p = phasors_;
    size_t i = 0;
    // One at a time up to a whole group of four, four side by side, then the rest.
    for (; i < run && (sinceSet_ + i) % CHAINS != 0; ++i) {
      const size_t j = (sinceSet_ + i) % CHAINS;
      x[i] = product(x[i], p[j]);
      p[j] = product(p[j], step);
    }
    const size_t groups = (run - i) / CHAINS;
    // std::complex<double> is two doubles, re then im.
    rotateGroups(reinterpret_cast<double*>(x + i), groups, reinterpret_cast<double*>(p.data()),
                 step);
    i += groups * CHAINS;
    for (; i < run; ++i) {
      const size_t j = (sinceSet_ + i) % CHAINS;
      x[i] = product(x[i], p[j]);
      p[j] = product(p[j], step);
    }
    phasors_ = p;
    sinceSet_ += run;
    x += run;
    left -= run;
  }
}

}  // namespace qfchannel
