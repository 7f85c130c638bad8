#include "engine/sample_quantizer.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qfengine {
namespace {

enum class Part { fits, clipped, nan };

// One part as an integer of +-full; a value below full + 1 in magnitude is rounded first,
// so that lrint never sees a value beyond the range of long.
Part quantizePart(double value, double scale, int32_t full, int32_t& out) {
  const double scaled = value * scale;
  if (std::isnan(scaled)) {
    out = 0;
    return Part::nan;
  }
  if (std::fabs(scaled) < full + 1.0) {
    const long rounded = std::lrint(scaled);
    if (rounded >= -full && rounded <= full) {
      out = static_cast<int32_t>(rounded);
      return Part::fits;
    }
  }
  out = scaled > 0 ? full : -full;
  return Part::clipped;
}

// The samples from `first` (an even index) on, one part at a time.
template <typename Int>
void quantizeFrom(size_t first, std::span<const double> interleaved, double scale, Int* out,
                  QuantizeCounts& counts) {
  constexpr int32_t full = fullScale<Int>();
  for (size_t i = first; i + 1 < interleaved.size(); i += 2) {
    int32_t re = 0;
    int32_t im = 0;
    const Part rePart = quantizePart(interleaved[i], scale, full, re);
    const Part imPart = quantizePart(interleaved[i + 1], scale, full, im);
    out[i] = static_cast<Int>(re);
    out[i + 1] = static_cast<Int>(im);
    ++counts.samples;
    if (rePart == Part::nan || imPart == Part::nan) {
      ++counts.nan;
    } else if (rePart == Part::clipped || imPart == Part::clipped) {
      ++counts.clipped;
    }
  }
}

#if defined(__x86_64__)
#define QF_AVX2 __attribute__((target("avx2")))

// Two samples a step: a NaN part becomes 0, the rest is rounded in the current rounding mode
// (as lrint rounds), and a rounded part beyond full scale is clipped to it, which is the
// portable rule for every value, infinities included. The tail goes part by part.
template <typename Int>
QF_AVX2 void quantizeAvx2(std::span<const double> interleaved, double scale, Int* out,
                          QuantizeCounts& counts) {
  constexpr double full = fullScale<Int>();
  const __m256d scales = _mm256_set1_pd(scale);
  const __m256d top = _mm256_set1_pd(full);
  const __m256d bottom = _mm256_set1_pd(-full);
  const __m256d sign = _mm256_set1_pd(-0.0);
  uint64_t nans = 0;
  uint64_t clipped = 0;
  size_t i = 0;
  for (; i + 4 <= interleaved.size(); i += 4) {
    const __m256d scaled = _mm256_mul_pd(_mm256_loadu_pd(interleaved.data() + i), scales);
    const __m256d isNan = _mm256_cmp_pd(scaled, scaled, _CMP_UNORD_Q);
    const __m256d rounded =
        _mm256_round_pd(_mm256_andnot_pd(isNan, scaled), _MM_FROUND_CUR_DIRECTION);
    const __m256d beyond = _mm256_cmp_pd(_mm256_andnot_pd(sign, rounded), top, _CMP_GT_OQ);
    const __m128i values = _mm256_cvtpd_epi32(_mm256_min_pd(_mm256_max_pd(rounded, bottom), top));
    if constexpr (sizeof(Int) == 2) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(values, values));
    } else {
      const __m128i words = _mm_packs_epi32(values, values);
      const int32_t bytes = _mm_cvtsi128_si32(_mm_packs_epi16(words, words));
      std::memcpy(out + i, &bytes, sizeof(bytes));
    }
    // Bits 0 and 2 of each mask stand for the two samples, after folding in their parts.
    const unsigned nanParts = static_cast<unsigned>(_mm256_movemask_pd(isNan));
    const unsigned clippedParts = static_cast<unsigned>(_mm256_movemask_pd(beyond));
    const unsigned nanSamples = (nanParts | nanParts >> 1) & 0b0101u;
    const unsigned clippedSamples = (clippedParts | clippedParts >> 1) & 0b0101u & ~nanSamples;
    nans += static_cast<uint64_t>(__builtin_popcount(nanSamples));
    clipped += static_cast<uint64_t>(__builtin_popcount(clippedSamples));
  }
  counts.samples += i / 2;
  counts.nan += nans;
  counts.clipped += clipped;
  quantizeFrom(i, interleaved, scale, out, counts);
}
#endif

}  // namespace

std::optional<double> peakScale(int32_t fullScale, double peak) {
  const double scale = fullScale / peak;
  if (!(std::isfinite(scale) && scale > 0.0)) return std::nullopt;
  return scale;
}

template <typename Int>
void quantizeSamplesPortable(std::span<const double> interleaved, double scale, Int* out,
                             QuantizeCounts& counts) {
  quantizeFrom(0, interleaved, scale, out, counts);
}

template <typename Int>
void quantizeSamples(std::span<const double> interleaved, double scale, Int* out,
                     QuantizeCounts& counts) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    quantizeAvx2(interleaved, scale, out, counts);
    return;
  }
#endif
  quantizeSamplesPortable(interleaved, scale, out, counts);
}

template void quantizeSamples<int16_t>(std::span<const double>, double, int16_t*, QuantizeCounts&);
template void quantizeSamples<int8_t>(std::span<const double>, double, int8_t*, QuantizeCounts&);
template void quantizeSamplesPortable<int16_t>(std::span<const double>, double, int16_t*,
                                               QuantizeCounts&);
template void quantizeSamplesPortable<int8_t>(std::span<const double>, double, int8_t*,
                                              QuantizeCounts&);

}  // namespace qfengine
