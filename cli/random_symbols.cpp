#include "cli/random_symbols.h"

#include "cli/partial_frame.h"

namespace qfcli {

uint64_t uniformBelow(std::mt19937_64& generator, uint64_t bound) {
  if (bound == 0) return 0;  // no range to draw from; never divide by zero
  // 2^64 mod bound, in 64-bit arithmetic; rejecting the outputs below it leaves a number of
  // outputs that is a multiple of bound.
  const uint64_t rejected = (0 - bound) % bound;
  uint64_t x = generator();
  while (x < rejected) x = generator();
  return x % bound;
}

RandomSymbolSource::RandomSymbolSource(const SymbolAlphabet& alphabet, uint64_t count,
                                       uint64_t seed)
    : alphabet_(alphabet),
      total_(count * static_cast<uint64_t>(alphabet.valuesPerSymbol)),
      generator_(seed) {}

bool RandomSymbolSource::readFrame(std::span<double> frame) {
  const uint64_t left = total_ - produced_;
  if (left == 0) return false;
  if (frame.size() > left) throw partialFrameError(left, frame.size());
  const uint64_t bound = alphabet_.bitInput ? 2 : alphabet_.tableSize;
  for (double& value : frame) value = static_cast<double>(uniformBelow(generator_, bound));
  produced_ += frame.size();
  return true;
}

double RandomSymbolSource::fraction() const {
  return total_ == 0 ? 1.0 : static_cast<double>(produced_) / static_cast<double>(total_);
}

}  // namespace qfcli
