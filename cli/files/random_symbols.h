// Random valid input symbols in place of an input file, reproducible from a seed on every
// platform: the generator is std::mt19937_64 (its output sequence is fixed by the C++
// standard) and the reduction to a range is our own, not a standard-library distribution
// (whose algorithm differs between libraries). Values are drawn from one stream per run,
// whatever the frame size:
// - a range of 2^k values, 1 <= k <= 32 (a bit: k = 1; an integer symbol with M = 2^k),
//   takes floor(64/k) values from each generator output, k bits each, the least significant
//   first; the output's remaining high bits are dropped;
// - any other range B takes, for each value, the generator's next output x that is at
//   least 2^64 mod B, and is x mod B: every value equally likely.
// A range of one value gives 0 and draws nothing.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "engine/sample_stream.h"
#include "engine/symbol_alphabet.h"

namespace qfcli {

// A value in 0 to bound - 1 (bound >= 1) by the rejection rule above.
uint64_t uniformBelow(std::mt19937_64& generator, uint64_t bound);

// The stream of values in 0 to bound - 1 described above.
class UniformValues {
 public:
  UniformValues(uint64_t bound, uint64_t seed);

  // Fills `values` with the stream's next values.
  void fill(std::span<double> values);

 private:
  uint64_t bound_;
  uint64_t rejected_;        // 2^64 mod bound: outputs below it are drawn again
  int bitsPerValue_ = 0;     // k when bound = 2^k, else 0
  int valuesPerOutput_ = 0;  // floor(64 / k)
  uint64_t pending_ = 0;     // the current output's values not yet handed out, lowest next
  int pendingCount_ = 0;
  std::mt19937_64 generator_;
};

class RandomSymbolSource : public qfengine::SampleSource {
 public:
  // `count` symbols of the alphabet: k bits each for bit input, else one integer below M.
  // The caller makes sure count * valuesPerSymbol does not overflow.
  RandomSymbolSource(const qfengine::SymbolAlphabet& alphabet, uint64_t count, uint64_t seed);

  // Throws UsageError when the values left do not fill the frame.
  bool readFrame(std::span<double> frame) override;

  // The share of the values handed out so far, 0 to 1.
  double fraction() const;

 private:
  uint64_t total_;
  uint64_t produced_ = 0;
  UniformValues values_;
  // Small frames are copied from values drawn in bulk, so that a step of a few values costs a
  // copy rather than a pass through the generator's loops; large frames are drawn in place.
  // The stream is the same either way.
  std::vector<double> drawn_;
  size_t nextDrawn_ = 0;
};

}  // namespace qfcli
