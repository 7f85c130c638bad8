// The AVX2 inner loops: four input values per compare, two output elements per store. Each
// function carries the target attribute itself, so the rest of the block stays portable and
// these run only after the processor has said it has AVX2.
#include "ports/frame_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "params/param_read.h"

#define QF_AVX2 __attribute__((target("avx2")))

namespace {

QF_AVX2 uint64_t packedMask(__m256d compared) {
  return static_cast<uint32_t>(_mm256_movemask_pd(compared));
}

QF_AVX2 void packBits(const double* values, int64_t count, uint64_t ones[PACKED_WORDS],
                      uint64_t valid[PACKED_WORDS]) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d zero = _mm256_setzero_pd();
  for (int64_t w = 0; w < PACKED_WORDS; ++w) ones[w] = valid[w] = 0;
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d x = _mm256_loadu_pd(values + i);
    const uint64_t isOne = packedMask(_mm256_cmp_pd(x, one, _CMP_EQ_OQ));
    const uint64_t isZero = packedMask(_mm256_cmp_pd(x, zero, _CMP_EQ_OQ));
    ones[i / 64] |= isOne << (i % 64);
    valid[i / 64] |= (isOne | isZero) << (i % 64);
  }
  for (; i < count; ++i) {
    const uint64_t isOne = values[i] == 1.0 ? 1u : 0u;
    const uint64_t isZero = values[i] == 0.0 ? 1u : 0u;
    ones[i / 64] |= isOne << (i % 64);
    valid[i / 64] |= (isOne | isZero) << (i % 64);
  }
}

QF_AVX2 int64_t readIndexes(const double* values, int64_t count, double last, uint32_t* keys) {
  const __m256d top = _mm256_set1_pd(last);
  const __m256d zero = _mm256_setzero_pd();
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d x = _mm256_loadu_pd(values + i);
    const __m256d whole = _mm256_cmp_pd(_mm256_floor_pd(x), x, _CMP_EQ_OQ);
    const __m256d inRange =
        _mm256_and_pd(_mm256_cmp_pd(x, top, _CMP_LE_OQ), _mm256_cmp_pd(x, zero, _CMP_GE_OQ));
    const __m256d ok = _mm256_and_pd(whole, inRange);
    // Only accepted values are converted; a refused one becomes 0.0 first, so no lane ever
    // converts NaN or a value out of range.
    const __m128i converted = _mm256_cvttpd_epi32(_mm256_and_pd(x, ok));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), converted);
    const uint32_t accepted = static_cast<uint32_t>(_mm256_movemask_pd(ok));
    if (accepted != 0xFu) return i + __builtin_ctz(~accepted);
  }
  for (; i < count; ++i) {
    const double value = values[i];
    if (!(std::floor(value) == value && value <= last && value >= 0.0)) return i;
    keys[i] = static_cast<uint32_t>(truncateToInt32(value));
  }
  return count;
}

// Whole 32-byte stores from a 32-byte boundary; a 16-byte store before it when the first
// element sits off the boundary, and one after it for an odd remainder.
QF_AVX2 void fillPair(double* output, __m128d pair, int64_t samples) {
  const __m256d twice = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
  int64_t i = 0;
  if ((reinterpret_cast<uintptr_t>(output) & 31u) != 0 && samples > 0) {
    _mm_storeu_pd(output, pair);
    i = 1;
  }
  for (; i + 2 <= samples; i += 2) _mm256_storeu_pd(output + 2 * i, twice);
  if (i < samples) _mm_storeu_pd(output + 2 * i, pair);
}

QF_AVX2 void fill(double* output, const double* pair, int64_t samples) {
  fillPair(output, _mm_loadu_pd(pair), samples);
}

QF_AVX2 void writeHeld(const HeldSymbols& run) {
  for (int64_t s = 0; s < run.count; ++s) {
    const __m128d pair = _mm_loadu_pd(run.pairs + 2 * static_cast<int64_t>(run.keys[s]));
    _mm_storeu_pd(run.symbols + 2 * s, pair);
    if (s < run.full) fillPair(run.output + 2 * s * run.samples, pair, run.samples);
  }
}

constexpr FrameKernels AVX2{"avx2", packBits, readIndexes, writeHeld, fill};

}  // namespace

const FrameKernels* avx2FrameKernels() {
  return __builtin_cpu_supports("avx2") ? &AVX2 : nullptr;
}

#else

const FrameKernels* avx2FrameKernels() {
  return nullptr;
}

#endif

const FrameKernels& chooseFrameKernels() {
  const FrameKernels* wide = avx2FrameKernels();
  return wide != nullptr ? *wide : portableFrameKernels();
}
