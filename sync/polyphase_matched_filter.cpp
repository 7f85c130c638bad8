#include "sync/polyphase_matched_filter.h"

#include <cmath>
#include <cstring>

namespace qfsync {
namespace {

constexpr int PHASES = 128;
// Four lanes of single precision, as every x86-64 and ARMv8 processor has them (g++ and
// clang take the type as a vector register).
using Lanes = float __attribute__((vector_size(16)));
constexpr size_t LANES = 4;
// Complex samples a step of the dot product: sixteen floats, four vectors, each summed on
// its own so that their additions overlap.
constexpr size_t STEP = 8;

Lanes lanesAt(const float* values) {
  Lanes lanes;
  std::memcpy(&lanes, values, sizeof lanes);
  return lanes;
}

}  // namespace

PolyphaseMatchedFilter::PolyphaseMatchedFilter(const FractionalMatchedFilter& filter)
    : before_(filter.reach()) {
  const size_t taps = 2 * static_cast<size_t>(filter.reach()) + 1;
  width_ = (taps + STEP - 1) / STEP * STEP;  // the taps past the pulse's last are zeros
  bank_.assign(static_cast<size_t>(PHASES + 1) * 2 * width_, 0.0F);
  for (size_t r = 0; r <= static_cast<size_t>(PHASES); ++r) {
    float* row = bank_.data() + r * 2 * width_;
    for (size_t j = 0; j < taps; ++j) {
      const double offset =
          static_cast<double>(r) / PHASES - (static_cast<double>(j) - static_cast<double>(before_));
      const auto weight = static_cast<float>(filter.weight(offset));
      row[2 * j] = weight;
      row[2 * j + 1] = weight;
    }
  }
}

std::complex<float> PolyphaseMatchedFilter::at(std::span<const std::complex<float>> samples,
                                               double t) const {
  const double whole = std::floor(t);
  const auto row = static_cast<size_t>((t - whole) * PHASES + 0.5);
  const float* weights = bank_.data() + row * 2 * width_;
  // The samples as floats, re and im in turn, as the row holds its weights.
  const float* x =
      reinterpret_cast<const float*>(samples.data() + (static_cast<long>(whole) - before_));
  // Each vector's lanes hold re, im, re, im: the even lanes sum the real parts.
  Lanes first{};
  Lanes second{};
  Lanes third{};
  Lanes fourth{};
  for (size_t j = 0; j < 2 * width_; j += 2 * STEP) {
    first += lanesAt(weights + j) * lanesAt(x + j);
    second += lanesAt(weights + j + LANES) * lanesAt(x + j + LANES);
    third += lanesAt(weights + j + 2 * LANES) * lanesAt(x + j + 2 * LANES);
    fourth += lanesAt(weights + j + 3 * LANES) * lanesAt(x + j + 3 * LANES);
  }
  const Lanes total = (first + second) + (third + fourth);
  return {total[0] + total[2], total[1] + total[3]};
}

}  // namespace qfsync
