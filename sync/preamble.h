// The known symbols of a packet: QPSK from an m-sequence (the 2047-bit sequence of
// x^11 + x^9 + 1, from the state of all ones), bit pairs (b0, b1) giving
// ((1 - 2 b0) + i (1 - 2 b1)) / sqrt(2). Being noise-like, the sequence and its products of
// neighbours (what a differential correlation sees) have a sharp autocorrelation.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace qfsync {

// The longest sequence: the m-sequence's bits in pairs.
inline constexpr size_t MAX_KNOWN_SYMBOLS = 1023;

// The first `length` symbols, of unit power. Throws std::invalid_argument above
// MAX_KNOWN_SYMBOLS.
std::vector<std::complex<double>> knownSymbols(size_t length);

}  // namespace qfsync
