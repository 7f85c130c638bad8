// The portable inner loops: plain C++, one value at a time.
#include "block/mapping/kernels/frame_kernels.h"
#include "block/rules/input_values.h"

namespace {

void packBits(const double* values, int64_t count, uint64_t ones[PACKED_WORDS],
              uint64_t valid[PACKED_WORDS]) {
  // Every word is cleared, even those past count, because the loop below only ORs bits in.
  for (int64_t w = 0; w < PACKED_WORDS; ++w) ones[w] = valid[w] = 0;
  for (int64_t i = 0; i < count; ++i) {
    const uint64_t one = values[i] == 1.0 ? 1u : 0u;
    // Value 70, for example, goes to bit 6 of word 1.
    ones[i / 64] |= one << (i % 64);
    valid[i / 64] |= static_cast<uint64_t>(isBit(values[i])) << (i % 64);
  }
}

int64_t readIndexes(const double* values, int64_t count, double last, uint32_t* keys) {
  for (int64_t i = 0; i < count; ++i) {
    const double value = values[i];
    // On a refusal, keys from position i on are left unwritten.
    if (!isIndex(value, last)) return i;
    keys[i] = indexOf(value);
  }
  return count;
}

void fill(double* output, const double* pair, int64_t samples) {
  // Held in locals, so the stores to output cannot force the pair to be read again.
  const double re = pair[0];
  const double im = pair[1];
  for (int64_t i = 0; i < samples; ++i) {
    output[2 * i] = re;
    output[2 * i + 1] = im;
  }
}

void writeHeld(const HeldSymbols& run) {
  for (int64_t s = 0; s < run.count; ++s) {
    const double* pair = run.pairs + 2 * static_cast<int64_t>(run.keys[s]);
    run.symbols[2 * s] = pair[0];
    run.symbols[2 * s + 1] = pair[1];
    // The test comes before any arithmetic on output, which may be null when full is 0.
    if (s < run.full) fill(run.output + 2 * s * run.samples, pair, run.samples);
  }
}

void writeHalves(const HalfPeriods& run) {
  for (int64_t p = 0; p < run.count; ++p) {
    fill(run.output + 4 * p * run.samples, run.first + 2 * p, run.samples);
    // A period spans 4 * N doubles: with N = 3, symbol 1 starts its first half at double 12 and
    // its second at 18.
    fill(run.output + (4 * p + 2) * run.samples, run.second + 2 * p, run.samples);
  }
}

// The null entry is mapBitSymbols, so callers must test it before calling.
constexpr FrameKernels PORTABLE{"portable", packBits, readIndexes, writeHeld,
                                fill,       nullptr,  writeHalves};

}  // namespace

const FrameKernels& portableFrameKernels() {
  return PORTABLE;
}
