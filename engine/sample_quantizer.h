// Complex samples as the signed integers of the radio formats ci16 and ci8: each part times
// a scale, rounded to nearest as lrint rounds, and clipped symmetrically to +-full scale
// (32767 or 127, never the lone most negative value); a NaN part is written as 0. What was
// clipped or NaN is counted, so that the caller can say so rather than let it pass silently.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace qfengine {

struct QuantizeCounts {
  uint64_t samples = 0;
  uint64_t clipped = 0;  // samples with a part beyond full scale (and no NaN part)
  uint64_t nan = 0;      // samples with a NaN part
};

// The largest magnitude of the integer type: 32767 for int16_t, 127 for int8_t.
template <typename Int>
constexpr int32_t fullScale() {
  return std::numeric_limits<Int>::max();
}

// The scale that maps `peak`, the largest |re| or |im| the samples can take, to full scale:
// none when that is no finite number, for a peak so small (a subnormal one, say) that no
// finite scale fits it.
std::optional<double> peakScale(int32_t fullScale, double peak);

// Writes interleaved.size() integers to `out`: re, im of each sample times `scale`. Runs
// the widest form this processor has; every form writes the same integers and counts.
template <typename Int>
void quantizeSamples(std::span<const double> interleaved, double scale, Int* out,
                     QuantizeCounts& counts);

// The same one part at a time, on any processor: the form the others are held to.
template <typename Int>
void quantizeSamplesPortable(std::span<const double> interleaved, double scale, Int* out,
                             QuantizeCounts& counts);

}  // namespace qfengine
