#include "shaping/polyphase_interpolator.h"

#include <algorithm>
#include <stdexcept>

namespace qfshaping {
namespace {

// Four doubles, one vector of the widest registers the kernel is built for (two of SSE2's).
using Quad = double __attribute__((vector_size(32)));
using QuadFloat = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Quad loadQuad(const double* from) {
  Quad quad;
  __builtin_memcpy(&quad, from, sizeof quad);
  return quad;
}

// Writes four phases' sums as four interleaved (re, im) samples.
[[gnu::always_inline]] inline void storeSamples(Quad re, Quad im, double* out) {
  const Quad low = __builtin_shufflevector(re, im, 0, 4, 1, 5);
  const Quad high = __builtin_shufflevector(re, im, 2, 6, 3, 7);
  __builtin_memcpy(out, &low, sizeof low);
  __builtin_memcpy(out + 4, &high, sizeof high);
}

[[gnu::always_inline]] inline void storeSamples(Quad re, Quad im, float* out) {
  const QuadFloat low =
      __builtin_convertvector(__builtin_shufflevector(re, im, 0, 4, 1, 5), QuadFloat);
  const QuadFloat high =
      __builtin_convertvector(__builtin_shufflevector(re, im, 2, 6, 3, 7), QuadFloat);
  __builtin_memcpy(out, &low, sizeof low);
  __builtin_memcpy(out + 4, &high, sizeof high);
}

// The kernel: for one input, 4 x quads phases at once, the sums kept in registers. x[0] is
// the current input, x[-k] the one k samples before it; each phase's sum runs over k in
// order, so that every build adds the same terms in the same order.
template <size_t quads, typename Sample>
[[gnu::always_inline]] inline void filterPhases(const double* xr, const double* xi,
                                                const double* phases, size_t branches,
                                                size_t stride, size_t live, Sample* out) {
  Quad ar[quads] = {};
  Quad ai[quads] = {};
  for (size_t k = 0; k < branches; ++k) {
    const double r = *(xr - k);
    const double i = *(xi - k);
    const Quad rr = {r, r, r, r};
    const Quad ii = {i, i, i, i};
    for (size_t q = 0; q < quads; ++q) {
      const Quad h = loadQuad(phases + k * stride + 4 * q);
      ar[q] += rr * h;
      ai[q] += ii * h;
    }
  }
  if (live == 4 * quads) {
    for (size_t q = 0; q < quads; ++q) storeSamples(ar[q], ai[q], out + 8 * q);
    return;
  }
  Sample whole[8 * quads];
  for (size_t q = 0; q < quads; ++q) storeSamples(ar[q], ai[q], whole + 8 * q);
  for (size_t q = 0; q < 2 * live; ++q) out[q] = whole[q];
}

// What one call filters: `count` inputs after the branches - 1 kept ones.
struct FilterJob {
  const double* re;
  const double* im;
  size_t count;
  const double* phases;
  size_t branches;
  size_t stride;
  size_t factor;
};

template <size_t quads, typename Sample>
[[gnu::always_inline]] inline void filterAll(const FilterJob& job, Sample* out) {
  for (size_t n = 0; n < job.count; ++n) {
    const double* xr = job.re + n + job.branches - 1;
    const double* xi = job.im + n + job.branches - 1;
    for (size_t p = 0; p < job.factor; p += 4 * quads) {
      const size_t live = std::min(4 * quads, job.factor - p);
      filterPhases<quads>(xr, xi, job.phases + p, job.branches, job.stride, live, out);
      out += 2 * live;
    }
  }
}

// One entry per output type and block of phases, each built for the processor's widest
// vectors (the choice made once when the program loads). Without contraction into fused
// multiply-adds every variant rounds the same way.
#define QF_CLONED __attribute__((target_clones("avx2", "default")))
QF_CLONED void filterNarrow(const FilterJob& job, double* out) {
  filterAll<1>(job, out);
}
QF_CLONED void filterWide(const FilterJob& job, double* out) {
  filterAll<2>(job, out);
}
QF_CLONED void filterNarrow(const FilterJob& job, float* out) {
  filterAll<1>(job, out);
}
QF_CLONED void filterWide(const FilterJob& job, float* out) {
  filterAll<2>(job, out);
}
#undef QF_CLONED

// Factors up to this many phases are filtered four at a time, larger ones eight at a time.
constexpr size_t NARROW = 4;

template <typename Sample>
void filter(const FilterJob& job, Sample* out) {
  if (job.stride == NARROW) {
    filterNarrow(job, out);
  } else {
    filterWide(job, out);
  }
}

}  // namespace

PolyphaseInterpolator::PolyphaseInterpolator(std::span<const double> taps, int factor)
    : factor_(factor), tapCount_(taps.size()) {
  if (taps.empty()) throw std::invalid_argument("an interpolator needs at least one tap");
  if (factor < 1) throw std::invalid_argument("an interpolator's factor must be at least 1");
  const auto phases = static_cast<size_t>(factor);
  branches_ = (taps.size() + phases - 1) / phases;
  stride_ = phases <= NARROW ? NARROW : (phases + 7) / 8 * 8;
  phases_.assign(branches_ * stride_, 0.0);
  for (size_t i = 0; i < taps.size(); ++i) {
    phases_[i / phases * stride_ + i % phases] = taps[i];
  }
  reset();
}

void PolyphaseInterpolator::reset() {
  re_.assign(branches_ - 1, 0.0);
  im_.assign(branches_ - 1, 0.0);
}

template <typename Sample>
void PolyphaseInterpolator::run(std::span<const double> interleaved, Sample* out) {
  const size_t count = interleaved.size() / 2;
  const size_t kept = branches_ - 1;
  re_.resize(kept + count);
  im_.resize(kept + count);
  for (size_t n = 0; n < count; ++n) {
    re_[kept + n] = interleaved[2 * n];
    im_[kept + n] = interleaved[2 * n + 1];
  }
  filter(FilterJob{re_.data(), im_.data(), count, phases_.data(), branches_, stride_,
                   static_cast<size_t>(factor_)},
         out);
  // The newest inputs are the next call's memory.
  std::copy(re_.end() - static_cast<std::ptrdiff_t>(kept), re_.end(), re_.begin());
  std::copy(im_.end() - static_cast<std::ptrdiff_t>(kept), im_.end(), im_.begin());
  re_.resize(kept);
  im_.resize(kept);
}

void PolyphaseInterpolator::interpolate(std::span<const double> interleaved, double* out) {
  run(interleaved, out);
}

void PolyphaseInterpolator::interpolate(std::span<const double> interleaved, float* out) {
  run(interleaved, out);
}

}  // namespace qfshaping
