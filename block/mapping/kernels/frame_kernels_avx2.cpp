// The AVX2 inner loops: four input values per compare, two output elements per store. Each
// function carries the target attribute itself, so the rest of the block stays portable and
// these run only after the processor has said it has AVX2.
#include "block/mapping/kernels/frame_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "block/rules/input_values.h"

#define QF_AVX2 __attribute__((target("avx2")))

namespace {

QF_AVX2 uint64_t packedMask(__m256d compared) {
  return static_cast<uint32_t>(_mm256_movemask_pd(compared));
}

// Each word is gathered in registers, sixteen compares of four values at a time.
QF_AVX2 void packBits(const double* values, int64_t count, uint64_t ones[PACKED_WORDS],
                      uint64_t valid[PACKED_WORDS]) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d zero = _mm256_setzero_pd();
  for (int64_t w = 0; w < PACKED_WORDS; ++w) {
    const double* word = values + 64 * w;
    const int64_t inWord = count - 64 * w < 0 ? 0 : count - 64 * w < 64 ? count - 64 * w : 64;
    uint64_t isOne = 0;
    uint64_t isBit = 0;
    int64_t i = 0;
    for (; i + 4 <= inWord; i += 4) {
      const __m256d x = _mm256_loadu_pd(word + i);
      const uint64_t o = packedMask(_mm256_cmp_pd(x, one, _CMP_EQ_OQ));
      const uint64_t z = packedMask(_mm256_cmp_pd(x, zero, _CMP_EQ_OQ));
      isOne |= o << i;
      isBit |= (o | z) << i;
    }
    for (; i < inWord; ++i) {
      const uint64_t o = word[i] == 1.0 ? 1u : 0u;
      const uint64_t z = word[i] == 0.0 ? 1u : 0u;
      isOne |= o << i;
      isBit |= (o | z) << i;
    }
    ones[w] = isOne;
    valid[w] = isBit;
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
    if (!isIndex(value, last)) return i;
    keys[i] = indexOf(value);
  }
  return count;
}

// Two elements per 32-byte store and a 16-byte store for an odd remainder. The stores are
// left unaligned: peeling an element to reach a 32-byte boundary costs more per symbol
// than the occasional store that crosses a cache line. Always inlined: at -O2 a call per
// symbol would otherwise cost as much as the stores themselves.
[[gnu::always_inline]] inline QF_AVX2 void fillPair(double* output, __m128d pair, int64_t samples) {
  const __m256d twice = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair), pair, 1);
  if (samples == 1) {
    _mm_storeu_pd(output, pair);
    return;
  }
  if (samples == 8) {  // a common N, stored without a loop
    _mm256_storeu_pd(output, twice);
    _mm256_storeu_pd(output + 4, twice);
    _mm256_storeu_pd(output + 8, twice);
    _mm256_storeu_pd(output + 12, twice);
    return;
  }
  int64_t i = 0;
  for (; i + 2 <= samples; i += 2) _mm256_storeu_pd(output + 2 * i, twice);
  if (i < samples) _mm_storeu_pd(output + 2 * i, pair);
}

QF_AVX2 void fill(double* output, const double* pair, int64_t samples) {
  fillPair(output, _mm_loadu_pd(pair), samples);
}

QF_AVX2 void writeHeld(const HeldSymbols& run) {
  // Locals, not the record's fields: a vector store may alias anything, and the fields
  // would be read again after every store.
  const uint32_t* keys = run.keys;
  const double* pairs = run.pairs;
  double* symbols = run.symbols;
  double* output = run.output;
  const int64_t samples = run.samples;
  const int64_t count = run.count;
  const int64_t full = run.full;
  for (int64_t s = 0; s < count; ++s) {
    const __m128d pair = _mm_loadu_pd(pairs + 2 * static_cast<int64_t>(keys[s]));
    _mm_storeu_pd(symbols + 2 * s, pair);
    if (s < full) fillPair(output + 2 * s * samples, pair, samples);
  }
}

// The symbol's key and whether all its values are 0 or 1, one value at a time.
bool scalarKey(const double* values, int32_t bits, uint32_t& key) {
  key = 0;
  for (int32_t b = 0; b < bits; ++b) {
    if (!(values[b] == 0.0 || values[b] == 1.0)) return false;
    key |= (values[b] == 1.0 ? 1u : 0u) << b;
  }
  return true;
}

struct BitWriter {
  const double* pairs;
  double* symbols;
  double* output;
  int64_t samples;

  QF_AVX2 void emit(int64_t j, uint64_t key) const {
    const __m128d pair = _mm_loadu_pd(pairs + 2 * key);
    _mm_storeu_pd(symbols + 2 * j, pair);
    fillPair(output + 2 * j * samples, pair, samples);
  }
};

// Bit i of isOne: value i is 1.0; of isBit: it is 0.0 or 1.0.
QF_AVX2 inline void fourMasks(const double* values, __m256d one, __m256d zero, uint64_t& isOne,
                              uint64_t& isBit) {
  const __m256d x = _mm256_loadu_pd(values);
  isOne = packedMask(_mm256_cmp_pd(x, one, _CMP_EQ_OQ));
  isBit = isOne | packedMask(_mm256_cmp_pd(x, zero, _CMP_EQ_OQ));
}

// One compare of four values covers 4 / BITS symbols (BITS <= 4) or half a symbol (8).
template <int BITS>
QF_AVX2 int64_t mapBitSymbolsOf(const BitSymbols& run) {
  const BitWriter writer{run.pairs, run.symbols, run.output, run.samples};
  const double* input = run.input;
  const int64_t count = run.count;
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d zero = _mm256_setzero_pd();
  constexpr int64_t PER_LOAD = BITS >= 4 ? 1 : 4 / BITS;  // symbols a load covers
  constexpr uint64_t KEY_MASK = (uint64_t{1} << BITS) - 1;
  constexpr uint64_t ALL_BITS = (uint64_t{1} << (PER_LOAD * BITS)) - 1;
  int64_t j = 0;
  for (; j + PER_LOAD <= count; j += PER_LOAD) {
    uint64_t isOne = 0;
    uint64_t isBit = 0;
    fourMasks(input + j * BITS, one, zero, isOne, isBit);
    if constexpr (BITS == 8) {
      uint64_t highOne = 0;
      uint64_t highBit = 0;
      fourMasks(input + j * BITS + 4, one, zero, highOne, highBit);
      isOne |= highOne << 4;
      isBit |= highBit << 4;
    }
    if (isBit == ALL_BITS) {
      for (int64_t t = 0; t < PER_LOAD; ++t) writer.emit(j + t, (isOne >> (t * BITS)) & KEY_MASK);
      continue;
    }
    // A bad value in this load: the symbols before the one that holds it are still mapped.
    for (int64_t t = 0; t < PER_LOAD; ++t) {
      if (((isBit >> (t * BITS)) & KEY_MASK) != KEY_MASK) return j + t;
      writer.emit(j + t, (isOne >> (t * BITS)) & KEY_MASK);
    }
  }
  for (; j < count; ++j) {
    uint32_t key = 0;
    if (!scalarKey(input + j * BITS, BITS, key)) return j;
    writer.emit(j, key);
  }
  return count;
}

QF_AVX2 int64_t mapBitSymbols(const BitSymbols& run) {
  switch (run.bits) {
    case 1:
      return mapBitSymbolsOf<1>(run);
    case 2:
      return mapBitSymbolsOf<2>(run);
    case 4:
      return mapBitSymbolsOf<4>(run);
    default:
      return mapBitSymbolsOf<8>(run);
  }
}

QF_AVX2 void writeHalves(const HalfPeriods& run) {
  const double* first = run.first;
  const double* second = run.second;
  const int64_t samples = run.samples;
  double* output = run.output;
  for (int64_t p = 0; p < run.count; ++p) {
    fillPair(output + 4 * p * samples, _mm_loadu_pd(first + 2 * p), samples);
    fillPair(output + (4 * p + 2) * samples, _mm_loadu_pd(second + 2 * p), samples);
  }
}

constexpr FrameKernels AVX2{"avx2", packBits,      readIndexes, writeHeld,
                            fill,   mapBitSymbols, writeHalves};

}  // namespace

const FrameKernels* avx2FrameKernels() {
  return __builtin_cpu_supports("avx2") ? &AVX2 : nullptr;
}

#else

const FrameKernels* avx2FrameKernels() {
  return nullptr;
}

#endif
