#include "sync/preamble_search.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>

#include "shaping/fft_planner.h"

namespace qfsync {
namespace {

// The shortest transform: long enough that the overlap every chunk repeats stays small.
constexpr size_t MIN_LENGTH = 8192;

}  // namespace

void PreambleSearch::Release::operator()(fftwf_plan plan) const {
  const std::lock_guard<std::mutex> hold(qfshaping::fftPlannerLock());
  fftwf_destroy_plan(plan);
}

PreambleSearch::PreambleSearch(std::span<const std::complex<double>> known,
                               const FractionalMatchedFilter& filter, double threshold)
    : reach_(static_cast<size_t>(filter.reach())),
      spacing_(static_cast<size_t>(filter.samplesPerSymbol())) {
  if (known.size() < 2) throw std::invalid_argument("a preamble needs at least 2 symbols");
  terms_ = known.size() - 1;
  window_ = terms_ * spacing_;
  const size_t width = 2 * reach_ + 1;
  length_ = MIN_LENGTH;
  while (length_ < 4 * (window_ + width)) length_ *= 2;
  chunk_ = length_ - (width - 1) - window_;
  const double candidate = CANDIDATE_SHARE * threshold;
  share_ = candidate * candidate * static_cast<double>(terms_);

  {
    const std::lock_guard<std::mutex> hold(qfshaping::fftPlannerLock());
    work_.reset(static_cast<std::complex<float>*>(fftwf_malloc(sizeof(fftwf_complex) * length_)));
    if (!work_) throw std::bad_alloc();
    auto* buffer = reinterpret_cast<fftwf_complex*>(work_.get());
    const int size = static_cast<int>(length_);
    forward_.reset(fftwf_plan_dft_1d(size, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE));
    backward_.reset(fftwf_plan_dft_1d(size, buffer, buffer, FFTW_BACKWARD, FFTW_ESTIMATE));
    if (!forward_ || !backward_) throw std::bad_alloc();
  }
  // A kernel's transform, scaled by 1 / length so that forward and back give the filter.
  const auto spectrumOf = [this](const std::vector<std::complex<double>>& kernel) {
    std::complex<float>* work = work_.get();
    std::fill(work, work + length_, std::complex<float>{0.0F, 0.0F});
    for (size_t i = 0; i < kernel.size(); ++i) work[i] = std::complex<float>(kernel[i]);
    fftwf_execute(forward_.get());
    const float scale = 1.0F / static_cast<float>(length_);
    std::vector<std::complex<float>> spectrum(work, work + length_);
    for (std::complex<float>& value : spectrum) value *= scale;
    return spectrum;
  };

  // The matched filter's taps at whole samples, read off its response to a lone sample:
  // output n of a 1 at sample p is tap p - n + reach. As a convolution they run backwards.
  std::vector<std::complex<double>> impulse(4 * reach_ + 1, {0.0, 0.0});
  impulse[2 * reach_] = 1.0;
  std::vector<std::complex<double>> taps(width);
  for (size_t j = 0; j < width; ++j) {
    const long n = static_cast<long>(3 * reach_ - j);
    taps[width - 1 - j] = filter.atSample(impulse, n);
  }
  pulseSpectrum_ = spectrumOf(taps);

  // C[n] = sum over j of d[n - j N] conj(q_(L-1-j)) / |q|, the detector's correlation, as
  // a convolution of the products with taps every N samples.
  std::vector<std::complex<double>> correlation((terms_ - 1) * spacing_ + 1, {0.0, 0.0});
  for (size_t k = 1; k < known.size(); ++k) {
    const std::complex<double> product = known[k] * std::conj(known[k - 1]);
    if (std::abs(product) == 0.0) throw std::invalid_argument("a preamble's symbols need power");
    correlation[(terms_ - k) * spacing_] = std::conj(product) / std::abs(product);
  }
  correlationSpectrum_ = spectrumOf(correlation);
  outputs_.resize(length_);
  norms_.resize(length_);
}

void PreambleSearch::filter(const std::vector<std::complex<float>>& spectrum) {
  std::complex<float>* work = work_.get();
  fftwf_execute(forward_.get());
  for (size_t i = 0; i < length_; ++i) work[i] *= spectrum[i];
  fftwf_execute(backward_.get());
}

std::optional<uint64_t> PreambleSearch::find(std::span<const std::complex<double>> samples,
                                             uint64_t base, uint64_t from, uint64_t first,
                                             uint64_t last) {
  for (uint64_t start = std::max(first, from + window_); start < last;) {
    const uint64_t end = std::min<uint64_t>(last, start + chunk_);
    if (std::optional<uint64_t> found = findInChunk(samples, base, start - window_, end)) {
      return found;
    }
    start = end;
  }
  return std::nullopt;
}

std::optional<uint64_t> PreambleSearch::findInChunk(std::span<const std::complex<double>> samples,
                                                    uint64_t base, uint64_t origin, uint64_t end) {
  std::complex<float>* work = work_.get();
  const size_t count = static_cast<size_t>(end - origin);  // outputs from the origin
  const size_t width = 2 * reach_ + 1;

  // The samples the outputs read, from origin - reach on.
  const int64_t firstSample = static_cast<int64_t>(origin) - static_cast<int64_t>(reach_);
  const size_t taken = count + width - 1;
  for (size_t i = 0; i < taken; ++i) {
    const int64_t at = firstSample + static_cast<int64_t>(i) - static_cast<int64_t>(base);
    work[i] = at >= 0 && static_cast<uint64_t>(at) < samples.size()
                  ? std::complex<float>(samples[static_cast<size_t>(at)])
                  : std::complex<float>{0.0F, 0.0F};
  }
  std::fill(work + taken, work + length_, std::complex<float>{0.0F, 0.0F});
  filter(pulseSpectrum_);
  std::copy(work + (width - 1), work + (width - 1) + count, outputs_.begin());

  // The products of outputs a symbol apart; the first symbol's have no partner here.
  std::fill(work, work + spacing_, std::complex<float>{0.0F, 0.0F});
  std::fill(norms_.begin(), norms_.begin() + static_cast<std::ptrdiff_t>(spacing_), 0.0F);
  for (size_t k = spacing_; k < count; ++k) {
    const std::complex<float> product = outputs_[k] * std::conj(outputs_[k - spacing_]);
    work[k] = product;
    norms_[k] = std::norm(product);
  }
  std::fill(work + count, work + length_, std::complex<float>{0.0F, 0.0F});
  filter(correlationSpectrum_);

  // Each residue's window energy, summed afresh at the chunk's first full window and then
  // carried along by the product coming in and the one going out.
  const size_t full = static_cast<size_t>(window_);
  std::vector<double>& energies = energies_;
  energies.assign(spacing_, 0.0);
  for (size_t r = 0; r < spacing_ && full + r < count; ++r) {
    for (size_t j = 0; j < terms_; ++j) energies[r] += norms_[full + r - j * spacing_];
  }
  for (size_t k = full, r = 0; k < count; ++k) {
    double& energy = energies[r];
    if (k >= full + spacing_) energy += static_cast<double>(norms_[k]) - norms_[k - full];
    if (static_cast<double>(std::norm(work[k])) > share_ * energy && energy > 0.0) {
      return origin + k;
    }
    r = r + 1 == spacing_ ? 0 : r + 1;
  }
  return std::nullopt;
}

}  // namespace qfsync
