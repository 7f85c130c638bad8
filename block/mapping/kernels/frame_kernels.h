// The inner loops of the fused frame path, one set per instruction-set width. Every set
// produces the same bits; they differ only in how many values one load or store moves. The
// portable set is plain C++ and runs everywhere; the others are chosen at run time.
#pragma once

#include <cstdint>

// Values one packBits call takes at most, and the 64-bit words that hold them.
inline constexpr int64_t MAX_PACKED_VALUES = 512;
inline constexpr int64_t PACKED_WORDS = MAX_PACKED_VALUES / 64;

// One run of mapped symbols to store: symbol s takes the pair at pairs + 2 * keys[s].
struct HeldSymbols {
  const uint32_t* keys;
  int64_t count;
  const double* pairs;
  double* symbols;  // entry of the run's first symbol in `symbols`
  double* output;   // first sample of the run's first symbol; may be null when full is 0
  int64_t samples;  // N >= 1
  int64_t full;     // the first `full` symbols (<= count) get all N samples in `output`
};

// One run of bit-input symbols of 1, 2, 4 or 8 bits, read, looked up and held in one pass.
// Every symbol's N samples lie inside the port.
struct BitSymbols {
  const double* input;  // the run's first value
  int64_t count;        // symbols
  int32_t bits;         // 1, 2, 4 or 8
  const double* pairs;  // key -> pair; bit i of a key is the i-th value read
  double* symbols;      // entry of the run's first symbol in `symbols`
  double* output;       // first sample of the run's first symbol
  int64_t samples;      // N >= 1
};

// OQPSK periods: symbol p sends first[p] N times, then second[p] N times. Every sample lies
// inside the port.
struct HalfPeriods {
  const double* first;
  const double* second;
  int64_t count;    // symbols
  int64_t samples;  // N >= 1
  double* output;
};

struct FrameKernels {
  const char* name;
  // Bit i of ones[i / 64] says value i is 1.0, the same bit of valid that it is 0.0 or 1.0
  // (-0.0 included, NaN never). Takes count <= MAX_PACKED_VALUES values; every bit at or
  // past count is 0 in both.
  void (*packBits)(const double* values, int64_t count, uint64_t ones[PACKED_WORDS],
                   uint64_t valid[PACKED_WORDS]);
  // The position of the first value that is not a whole number in 0..last (NaN never is),
  // or count. keys[i] is the value for every i before it. Requires last < 2^31, which holds
  // for every table (M fits in int32).
  int64_t (*readIndexes)(const double* values, int64_t count, double last, uint32_t* keys);
  // Writes each symbol's pair to `symbols` and the first `full` of them N times to `output`.
  void (*writeHeld)(const HeldSymbols& run);
  // N copies of the pair from `output`.
  void (*fill)(double* output, const double* pair, int64_t samples);
  // Maps and holds the run's symbols up to the first that holds a value other than 0 or 1,
  // and returns how many come before it. Null in a set without it: the fused path then
  // packs the bits, forms the keys and writes them held, which gives the same result.
  int64_t (*mapBitSymbols)(const BitSymbols& run);
  // Writes the OQPSK periods.
  void (*writeHalves)(const HalfPeriods& run);
};

const FrameKernels& portableFrameKernels();

// The AVX2 set, or null when the build has none or the processor cannot run it.
const FrameKernels* avx2FrameKernels();

// The widest set this processor runs, asked afresh on each call: the test reads a word the
// runtime filled in at start-up, so it costs a load and keeps no state of the block's own.
const FrameKernels& chooseFrameKernels();
