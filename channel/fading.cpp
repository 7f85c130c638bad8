#include "channel/fading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "channel/awgn.h"
#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr size_t POINTS_BETWEEN_SETTINGS = 128;

double uniform(GaussianSource& source) {
  return static_cast<double>(source.nextWord() >> 11) * 0x1p-53;
}

#define QF_CLONED __attribute__((target_clones("avx512f", "avx2", "default")))

// Adds each phasor (re, im) to four partial sums, lane m modulo 4, then turns it by its step.
// The lanes are the sums' own, so that vector units of any width add the same numbers in the
// same order.
QF_CLONED void sumAndTurn(double* __restrict re, double* __restrict im,
                          const double* __restrict stepRe, const double* __restrict stepIm,
                          size_t count, double* __restrict sumRe, double* __restrict sumIm) {
  double r[4] = {0.0, 0.0, 0.0, 0.0};
  double q[4] = {0.0, 0.0, 0.0, 0.0};
  for (size_t m = 0; m < count; m += 4) {
    for (size_t j = 0; j < 4; ++j) {
      const size_t i = m + j;
      r[j] += re[i];
      q[j] += im[i];
      const double turnedRe = re[i] * stepRe[i] - im[i] * stepIm[i];
      const double turnedIm = re[i] * stepIm[i] + im[i] * stepRe[i];
      re[i] = turnedRe;
      im[i] = turnedIm;
    }
  }
  for (size_t j = 0; j < 4; ++j) {
    sumRe[j] = r[j];
    sumIm[j] = q[j];
  }
}

// Vectors of doubles (GCC's and Clang's vector extension): one complex number, re then im, and
// four, one a tap. Narrower units take the wider ones in parts, lane by lane, with the same bits.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
using Octo = double __attribute__((vector_size(64)));

// The samples [from, to) of L taps' multipath sum: out[i] += h_l[i] in_l[i] for each tap l in
// turn, each gain h_l stepped on by its cubic's forward differences d. The taps go side by
// side, tap l in lanes 2l and 2l + 1 (those of absent taps hold zeros), and every operation is
// the one product() and the scalar sums do, with the same bits: a difference a - b is a + (-b)
// exactly, and the products join the sum one tap after another.
template <size_t L>
[[gnu::always_inline]] inline void addStepped(std::complex<double> (&d)[4][L],
                                              const std::complex<double>* const* inputs,
                                              std::complex<double>* out, size_t from, size_t to) {
  static_assert(L >= 1 && L <= 4);
  // In locals, so that they stay in registers: the stores to `out` could alias `d`.
  Octo d0 = {};
  Octo d1 = {};
  Octo d2 = {};
  Octo d3 = {};
  const double* in[4];
  for (size_t l = 0; l < 4; ++l) {
    in[l] = reinterpret_cast<const double*>(inputs[l < L ? l : 0]);
    if (l >= L) continue;
    d0[2 * l] = d[0][l].real();
    d0[2 * l + 1] = d[0][l].imag();
    d1[2 * l] = d[1][l].real();
    d1[2 * l + 1] = d[1][l].imag();
    d2[2 * l] = d[2][l].real();
    d2[2 * l + 1] = d[2][l].imag();
    d3[2 * l] = d[3][l].real();
    d3[2 * l + 1] = d[3][l].imag();
  }
  const Octo minusPlus = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0, -1.0, 1.0};
  double* y = reinterpret_cast<double*>(out);
  for (size_t i = from; i < to; ++i) {
    Pair x[4];
    for (size_t l = 0; l < 4; ++l) std::memcpy(&x[l], in[l] + 2 * i, sizeof x[l]);
    const Quad x01 = __builtin_shufflevector(x[0], x[1], 0, 1, 2, 3);
    const Quad x23 = __builtin_shufflevector(x[2], x[3], 0, 1, 2, 3);
    const Octo xs = __builtin_shufflevector(x01, x23, 0, 1, 2, 3, 4, 5, 6, 7);
    const Octo swapped = __builtin_shufflevector(xs, xs, 1, 0, 3, 2, 5, 4, 7, 6);
    const Octo re = __builtin_shufflevector(d0, d0, 0, 0, 2, 2, 4, 4, 6, 6);
    const Octo im = __builtin_shufflevector(d0, d0, 1, 1, 3, 3, 5, 5, 7, 7) * minusPlus;
    const Octo products = re * xs + im * swapped;
    Pair sum;
    std::memcpy(&sum, y + 2 * i, sizeof sum);
    sum += __builtin_shufflevector(products, products, 0, 1);
    if constexpr (L > 1) sum += __builtin_shufflevector(products, products, 2, 3);
    if constexpr (L > 2) sum += __builtin_shufflevector(products, products, 4, 5);
    if constexpr (L > 3) sum += __builtin_shufflevector(products, products, 6, 7);
    std::memcpy(y + 2 * i, &sum, sizeof sum);
    d0 += d1;
    d1 += d2;
    d2 += d3;
  }
  for (size_t l = 0; l < L; ++l) {
    d[0][l] = {d0[2 * l], d0[2 * l + 1]};
    d[1][l] = {d1[2 * l], d1[2 * l + 1]};
    d[2][l] = {d2[2 * l], d2[2 * l + 1]};
  }
}

// One instance a tap count, each built for both targets (a template cannot be cloned).
QF_CLONED void addStepped1(std::complex<double> (&d)[4][1],
                           const std::complex<double>* const* inputs, std::complex<double>* out,
                           size_t from, size_t to) {
  addStepped<1>(d, inputs, out, from, to);
}
QF_CLONED void addStepped2(std::complex<double> (&d)[4][2],
                           const std::complex<double>* const* inputs, std::complex<double>* out,
                           size_t from, size_t to) {
  addStepped<2>(d, inputs, out, from, to);
}
QF_CLONED void addStepped3(std::complex<double> (&d)[4][3],
                           const std::complex<double>* const* inputs, std::complex<double>* out,
                           size_t from, size_t to) {
  addStepped<3>(d, inputs, out, from, to);
}
QF_CLONED void addStepped4(std::complex<double> (&d)[4][4],
                           const std::complex<double>* const* inputs, std::complex<double>* out,
                           size_t from, size_t to) {
  addStepped<4>(d, inputs, out, from, to);
}
#undef QF_CLONED

void addSteppedTaps(std::complex<double> (&d)[4][1], const std::complex<double>* const* inputs,
                    std::complex<double>* out, size_t from, size_t to) {
  addStepped1(d, inputs, out, from, to);
}
void addSteppedTaps(std::complex<double> (&d)[4][2], const std::complex<double>* const* inputs,
                    std::complex<double>* out, size_t from, size_t to) {
  addStepped2(d, inputs, out, from, to);
}
void addSteppedTaps(std::complex<double> (&d)[4][3], const std::complex<double>* const* inputs,
                    std::complex<double>* out, size_t from, size_t to) {
  addStepped3(d, inputs, out, from, to);
}
void addSteppedTaps(std::complex<double> (&d)[4][4], const std::complex<double>* const* inputs,
                    std::complex<double>* out, size_t from, size_t to) {
  addStepped4(d, inputs, out, from, to);
}

}  // namespace

FadingProcess::FadingProcess(const FadingSettings& settings, uint64_t seed,
                             std::complex<double> scale)
    : scale_(scale) {
  fixed_ = settings.kind == FadingKind::none;
  if (fixed_) return;
  const double fd = settings.doppler;
  const double wanted = fd > 0.0 ? std::floor(1.0 / (POINTS_A_PERIOD * fd)) : MAX_INTERVAL;
  interval_ = static_cast<size_t>(std::clamp(wanted, 1.0, static_cast<double>(MAX_INTERVAL)));
  const double k = settings.kind == FadingKind::rician ? settings.kFactor : 0.0;
  scattered_ = std::sqrt(1.0 / (k + 1.0) / SINUSOIDS);
  lineOfSight_ = std::sqrt(k / (k + 1.0));
  GaussianSource source(seed);
  const double d = static_cast<double>(interval_);
  for (size_t m = 0; m < SINUSOIDS; ++m) {
    const double angleTurns = (static_cast<double>(m) + uniform(source)) / SINUSOIDS;
    const double frequency = fd * exactSinCosTurns(angleTurns).cos;
    turns_[m] = wrappedTurns(uniform(source));
    const SinCos step = exactSinCosTurns(wrappedTurns(frequency * d));
    stepRe_[m] = step.cos;
    stepIm_[m] = step.sin;
    settingAdvance_[m] = wrappedTurns(frequency * d * POINTS_BETWEEN_SETTINGS);
  }
  losStep_ = wrappedTurns(fd * d);
  losTurns_ = wrappedTurns(uniform(source));
  pointsSinceSet_ = POINTS_BETWEEN_SETTINGS;  // set the phasors at the first point
  for (std::complex<double>& point : around_) point = sumAndAdvance();
  startInterval();
}

std::complex<double> FadingProcess::sumAndAdvance() {
  if (pointsSinceSet_ == POINTS_BETWEEN_SETTINGS) {
    for (size_t m = 0; m < SINUSOIDS; ++m) {
      const SinCos p = exactSinCosTurns(turns_[m]);
      re_[m] = p.cos;
      im_[m] = p.sin;
      turns_[m] = wrappedTurns(turns_[m] + settingAdvance_[m]);
    }
    pointsSinceSet_ = 0;
  }
  double sumRe[4];
  double sumIm[4];
  sumAndTurn(re_.data(), im_.data(), stepRe_.data(), stepIm_.data(), SINUSOIDS, sumRe, sumIm);
  ++pointsSinceSet_;
  std::complex<double> sum{scattered_ * ((sumRe[0] + sumRe[1]) + (sumRe[2] + sumRe[3])),
                           scattered_ * ((sumIm[0] + sumIm[1]) + (sumIm[2] + sumIm[3]))};
  if (lineOfSight_ != 0.0) {
    const SinCos los = exactSinCosTurns(losTurns_);
    sum += std::complex<double>(lineOfSight_ * los.cos, lineOfSight_ * los.sin);
    losTurns_ = wrappedTurns(losTurns_ + losStep_);
  }
  return product(scale_, sum);
}

void FadingProcess::startInterval() {
  // Lagrange's cubic through the points at u = -1, 0, 1 and 2, c0 + c1 u + c2 u^2 + c3 u^3,
  // then its forward differences at steps of h = 1/D: a cubic's third difference is constant,
  // so each next sample is three additions on from the last. Each difference is taken from
  // the coefficients, not from differences of values, so that none carries a cancellation.
  const std::complex<double> before = around_[0];
  const std::complex<double> p0 = around_[1];
  const std::complex<double> p1 = around_[2];
  const std::complex<double> after = around_[3];
  const std::complex<double> c1 = p1 - p0 / 2.0 - before / 3.0 - after / 6.0;
  const std::complex<double> c2 = (before + p1) / 2.0 - p0;
  const std::complex<double> c3 = (after - before) / 6.0 + (p0 - p1) / 2.0;
  const double h = 1.0 / static_cast<double>(interval_);
  const double h2 = h * h;
  const double h3 = h2 * h;
  differences_[0] = p0;
  differences_[1] = c1 * h + c2 * h2 + c3 * h3;
  differences_[2] = 2.0 * h2 * c2 + 6.0 * h3 * c3;
  differences_[3] = 6.0 * h3 * c3;
}

template <typename Use>
void FadingProcess::forEachGain(size_t count, Use use) {
  // The differences in locals: the stores through `use` could otherwise alias them.
  std::complex<double> d0 = differences_[0];
  std::complex<double> d1 = differences_[1];
  std::complex<double> d2 = differences_[2];
  std::complex<double> d3 = differences_[3];
  size_t position = position_;
  for (size_t i = 0; i < count; ++i) {
    use(i, d0);
    if (++position == interval_) {
      position = 0;
      nextInterval();
      d0 = differences_[0];
      d1 = differences_[1];
      d2 = differences_[2];
      d3 = differences_[3];
      continue;
    }
    d0 += d1;
    d1 += d2;
    d2 += d3;
  }
  differences_ = {d0, d1, d2, d3};
  position_ = position;
}

void FadingProcess::nextInterval() {
  around_ = {around_[1], around_[2], around_[3], sumAndAdvance()};
  startInterval();
}

template <size_t L>
void FadingProcess::addTogether(FadingProcess* processes, const std::complex<double>* const* inputs,
                                std::complex<double>* out, size_t count) {
  const size_t interval = processes[0].interval_;
  for (size_t done = 0; done < count;) {
    const size_t position = processes[0].position_;
    const size_t run = std::min(count - done, interval - position);
    const bool reaches = position + run == interval;
    // The differences in locals, as forEachGain keeps them.
    std::complex<double> d[4][L];
    for (size_t l = 0; l < L; ++l) {
      for (size_t k = 0; k < 4; ++k) d[k][l] = processes[l].differences_[k];
    }
    // The samples that step the cubic on; the interval's last takes its gain and no step.
    const size_t stepped = reaches ? run - 1 : run;
    addSteppedTaps(d, inputs, out, done, done + stepped);
    if (reaches) {
      const size_t last = done + run - 1;
      for (size_t l = 0; l < L; ++l) out[last] += product(d[0][l], inputs[l][last]);
      for (size_t l = 0; l < L; ++l) {
        processes[l].position_ = 0;
        processes[l].nextInterval();
      }
    } else {
      for (size_t l = 0; l < L; ++l) {
        processes[l].differences_ = {d[0][l], d[1][l], d[2][l], d[3][l]};
        processes[l].position_ = position + run;
      }
    }
    done += run;
  }
}

void FadingProcess::addFadedTogether(std::span<FadingProcess> processes,
                                     std::span<const std::complex<double>* const> inputs,
                                     std::complex<double>* out, size_t count) {
  // Side by side only where every process fades and stands at the same place of the same
  // interval; else each in turn.
  bool aligned = !processes.empty();
  for (const FadingProcess& p : processes) {
    aligned = aligned && !p.fixed_ && p.interval_ == processes[0].interval_ &&
              p.position_ == processes[0].position_;
  }
  FadingProcess* const first = processes.data();
  if (aligned) {
    switch (processes.size()) {
      case 1:
        return addTogether<1>(first, inputs.data(), out, count);
      case 2:
        return addTogether<2>(first, inputs.data(), out, count);
      case 3:
        return addTogether<3>(first, inputs.data(), out, count);
      case 4:
        return addTogether<4>(first, inputs.data(), out, count);
      default:
        break;
    }
  }
  for (size_t l = 0; l < processes.size(); ++l) {
    processes[l].addFaded(std::span(inputs[l], count), std::span(out, count));
  }
}

void FadingProcess::fill(std::span<std::complex<double>> gains) {
  if (fixed_) {
    std::fill(gains.begin(), gains.end(), scale_);
    return;
  }
  std::complex<double>* out = gains.data();
  forEachGain(gains.size(), [out](size_t i, std::complex<double> h) { out[i] = h; });
}

void FadingProcess::addFaded(std::span<const std::complex<double>> in,
                             std::span<std::complex<double>> out) {
  const std::complex<double>* x = in.data();
  std::complex<double>* y = out.data();
  if (fixed_) {
    for (size_t i = 0; i < in.size(); ++i) y[i] += product(scale_, x[i]);
    return;
  }
  forEachGain(in.size(), [x, y](size_t i, std::complex<double> h) { y[i] += product(h, x[i]); });
}

}  // namespace qfchannel
