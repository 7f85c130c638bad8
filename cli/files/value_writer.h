// Input values written back in the formats modulate reads (raw_sources.h), so that what a
// receiver gives out can be modulated again: text, one symbol's values a line; bits, one
// symbol's 0 and 1 characters a line; f64; packed, 8 bits a byte, the most significant first,
// the last byte filled up with 0 bits; u8. Buffered, so memory stays flat.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/files/raw_sources.h"

namespace qfcli {

class ValueWriter {
 public:
  // `valuesPerSymbol` values make one symbol (k bits or one integer). The caller keeps the
  // stream open and closes it; a failed write throws as the sample sinks do, naming `label`.
  ValueWriter(std::FILE* stream, InputFormat format, size_t valuesPerSymbol, std::string label);

  // Whole symbols' values.
  void write(std::span<const double> values);
  // Writes what is still held: the last packed byte.
  void finish();

 private:
  void put(const void* data, size_t size);

  std::FILE* stream_;
  InputFormat format_;
  size_t valuesPerSymbol_;
  std::string label_;
  std::string text_;
  std::vector<unsigned char> bytes_;
  unsigned packedByte_ = 0;
  int packedBits_ = 0;
};

}  // namespace qfcli
