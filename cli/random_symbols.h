// Random valid input symbols in place of an input file, reproducible from a seed on every
// platform: the generator is std::mt19937_64 (its output sequence is fixed by the C++
// standard) and the reduction to a range is our own, not a standard-library distribution
// (whose algorithm differs between libraries). Each value in 0 to bound - 1 takes the
// generator's next output x that is at least 2^64 mod bound, and is x mod bound: every
// value equally likely. A bit is such a value with bound 2; an integer symbol one with
// bound M.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "cli/symbol_alphabet.h"
#include "engine/sample_stream.h"

namespace qfcli {

// A value in 0 to bound - 1 (bound >= 1), as described above.
uint64_t uniformBelow(std::mt19937_64& generator, uint64_t bound);

class RandomSymbolSource : public qfengine::SampleSource {
 public:
  // `count` symbols of the alphabet: k bits each for bit input, else one integer below M.
  // The caller makes sure count * valuesPerSymbol does not overflow.
  RandomSymbolSource(const SymbolAlphabet& alphabet, uint64_t count, uint64_t seed);

  // Throws UsageError when the values left do not fill the frame.
  bool readFrame(std::span<double> frame) override;

  // The share of the values handed out so far, 0 to 1.
  double fraction() const;

 private:
  SymbolAlphabet alphabet_;
  uint64_t total_;
  uint64_t produced_ = 0;
  std::mt19937_64 generator_;
};

}  // namespace qfcli
