/*
 * Makes the known symbols by clocking an 11-bit feedback register from a fixed state, so that
 * every call with the same length gives the same sequence.
 */
#include "sync/preamble.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace qfsync {

std::vector<std::complex<double>> knownSymbols(size_t length) {
  if (length > MAX_KNOWN_SYMBOLS) {
    throw std::invalid_argument("at most " + std::to_string(MAX_KNOWN_SYMBOLS) +
                                " known symbols, not " + std::to_string(length));
  }
  uint32_t state = 0x7FF;  // 11 bits, Fibonacci form: taps 11 and 9
  const auto nextBit = [&state] {
    const uint32_t bit = ((state >> 10) ^ (state >> 8)) & 1U;
    state = ((state << 1) | bit) & 0x7FF;
    return bit;
  };
  const double scale = 1.0 / std::sqrt(2.0);
  std::vector<std::complex<double>> symbols;
  symbols.reserve(length);
  // The first nine bits are 0 and the tenth is 1, so four symbols of (1 + i) / sqrt(2) come before
  // (1 - i) / sqrt(2).
  for (size_t i = 0; i < length; ++i) {
    const double re = 1.0 - 2.0 * nextBit();
    const double im = 1.0 - 2.0 * nextBit();
    symbols.emplace_back(re * scale, im * scale);
  }
  return symbols;
}

}  // namespace qfsync
