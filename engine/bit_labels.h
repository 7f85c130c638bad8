// The bit label that selects each point of the constellation table, as the block decodes
// labels: with Gray ordering the point at table index b carries gray(b) = b ^ (b >> 1),
// taken per axis for QAM (the column and row parts of the index) and over all k bits for
// the other schemes; with binary ordering, and always for OQPSK, the label is b itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/symbol_alphabet.h"

namespace qfengine {

uint64_t grayCode(uint64_t value);

// The label of table index `index`, or nothing for integer input and for an index that no
// k bits can reach (a general constellation of more than 2^k points).
std::optional<uint64_t> bitLabel(const SymbolAlphabet& alphabet, uint64_t index);

// Bit `b` of a label of `bits` bits as it is read: b = 0 is the most significant.
inline uint32_t labelBit(uint64_t label, size_t bits, size_t b) {
  return static_cast<uint32_t>((label >> (bits - 1 - b)) & 1U);
}

// The label written as its k bits, the first read first.
std::string bitString(uint64_t label, int32_t bits);

}  // namespace qfengine
