#include "link/label_distances.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>

#include "shaping/fft_planner.h"

namespace qflink {
namespace {

// A real-to-complex transform and its inverse of one length, with their buffers.
class RealTransforms {
 public:
  explicit RealTransforms(size_t length)
      : length_(length),
        real_(fftw_alloc_real(length)),
        spectrum_(fftw_alloc_complex(length / 2 + 1)) {
    if (real_ == nullptr || spectrum_ == nullptr) {
      fftw_free(real_);
      fftw_free(spectrum_);
      throw std::bad_alloc();
    }
    const std::scoped_lock locked(qfshaping::fftPlannerLock());
    forward_ = fftw_plan_dft_r2c_1d(static_cast<int>(length), real_, spectrum_, FFTW_ESTIMATE);
    inverse_ = fftw_plan_dft_c2r_1d(static_cast<int>(length), spectrum_, real_, FFTW_ESTIMATE);
  }
  ~RealTransforms() {
    {
      const std::scoped_lock locked(qfshaping::fftPlannerLock());
      fftw_destroy_plan(forward_);
      fftw_destroy_plan(inverse_);
    }
    fftw_free(real_);
    fftw_free(spectrum_);
  }
  RealTransforms(const RealTransforms&) = delete;
  RealTransforms& operator=(const RealTransforms&) = delete;

  std::span<double> real() { return {real_, length_}; }
  std::span<fftw_complex> spectrum() { return {spectrum_, length_ / 2 + 1}; }
  void forward() { fftw_execute(forward_); }
  void inverse() { fftw_execute(inverse_); }  // unnormalised: length times the inverse

 private:
  size_t length_;
  double* real_;
  fftw_complex* spectrum_;
  fftw_plan forward_ = nullptr;
  fftw_plan inverse_ = nullptr;
};

}  // namespace

std::vector<double> labelDistances(std::span<const uint64_t> labels, bool ring) {
  const size_t n = labels.size();
  std::vector<double> distances(n, 0.0);
  if (n < 2) return distances;
  uint64_t used = 0;
  for (const uint64_t label : labels) used |= label;
  // Round the ring the planes repeat; along the line, zeros after them keep i + d below n.
  const size_t length = ring ? n : 2 * n;
  RealTransforms transforms(length);
  // The sum over the bit planes of |X_b|^2, whose inverse is the sum of their
  // autocorrelations: the pairs (i, i + d) that both have the bit, over every bit.
  std::vector<double> power(length / 2 + 1, 0.0);
  for (uint64_t bit = 0; bit < std::bit_width(used); ++bit) {
    const std::span<double> plane = transforms.real();
    std::fill(plane.begin(), plane.end(), 0.0);
    for (size_t i = 0; i < n; ++i) plane[i] = static_cast<double>((labels[i] >> bit) & 1);
    transforms.forward();
    const std::span<fftw_complex> spectrum = transforms.spectrum();
    for (size_t k = 0; k < power.size(); ++k) {
      power[k] += spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
    }
  }
  const std::span<fftw_complex> spectrum = transforms.spectrum();
  for (size_t k = 0; k < power.size(); ++k) {
    spectrum[k][0] = power[k];
    spectrum[k][1] = 0.0;
  }
  transforms.inverse();
  // The bits set in labels i < count, to subtract the pairs in common from all the bits.
  std::vector<double> setBefore(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) setBefore[i + 1] = setBefore[i] + std::popcount(labels[i]);
  const double set = setBefore[n];
  const std::span<const double> common = transforms.real();
  for (size_t d = 0; d < n; ++d) {
    // Whole numbers of at most b n, far within the transform's rounding of a half.
    const double shared = std::round(common[d] / static_cast<double>(length));
    // Each pair's differing bits: the bits of both labels, less twice the bits they share.
    const double ofPairs = ring ? 2.0 * set : setBefore[n - d] + (set - setBefore[d]);
    distances[d] = ofPairs - 2.0 * shared;
  }
  return distances;
}

}  // namespace qflink
