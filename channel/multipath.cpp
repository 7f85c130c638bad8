#include "channel/multipath.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr size_t CHUNK = 512;

}  // namespace

std::vector<Tap> effectiveTaps(const MultipathSettings& settings) {
  std::vector<Tap> taps = settings.taps;
  if (taps.empty()) taps.push_back({0, 1.0});
  if (settings.normalise) {
    double power = 0.0;
    for (const Tap& tap : taps) power += std::norm(tap.gain);
    const double scale = 1.0 / std::sqrt(power);
    for (Tap& tap : taps) tap.gain *= scale;
  }
  return taps;
}

Multipath::Multipath(const MultipathSettings& settings, uint64_t seed)
    : taps_(effectiveTaps(settings)) {
  for (const Tap& tap : taps_) span_ = std::max(span_, tap.delay);
  line_.assign(span_ + CHUNK, 0.0);
  if (settings.fading.kind == FadingKind::none) return;
  for (size_t l = 0; l < taps_.size(); ++l) {
    FadingSettings fading = settings.fading;
    // The line of sight arrives by the first path; the later ones are scattered only.
    if (l > 0) fading.kind = FadingKind::rayleigh;
    // One stream a tap, so that adding a tap keeps the others' gains.
    fading_.emplace_back(fading, derivedSeed(seed, l), taps_[l].gain);
  }
}

void Multipath::apply(std::span<std::complex<double>> samples) {
  for (size_t start = 0; start < samples.size(); start += CHUNK) {
    const size_t count = std::min(CHUNK, samples.size() - start);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), count,
                line_.begin() + static_cast<std::ptrdiff_t>(span_));
    std::complex<double>* out = samples.data() + start;
    std::fill_n(out, count, std::complex<double>(0.0));
    if (!fading_.empty()) {
      // Each tap's gain g comes with its fading: h = g times the process.
      std::vector<const std::complex<double>*>& inputs = tapInputs_;
      inputs.clear();
      for (const Tap& tap : taps_) inputs.push_back(line_.data() + span_ - tap.delay);
      FadingProcess::addFadedTogether(fading_, inputs, out, count);
    } else {
      for (const Tap& tap : taps_) {
        const std::complex<double>* in = line_.data() + span_ - tap.delay;
        for (size_t i = 0; i < count; ++i) out[i] += product(tap.gain, in[i]);
      }
    }
    // Keep the last span_ inputs in front of the next chunk.
    std::copy(line_.begin() + static_cast<std::ptrdiff_t>(count),
              line_.begin() + static_cast<std::ptrdiff_t>(count + span_), line_.begin());
  }
}

}  // namespace qfchannel
