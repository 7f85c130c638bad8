// Input values as text: numbers separated by white space or commas, each token read whole
// as strtod reads it (nan, inf, -0 and 1e-300 are numbers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/sample_stream.h"

namespace qfcli {

class TextSampleSource : public qfengine::SampleSource {
 public:
  // Reads from the stream, which the caller keeps open; `label` names it in messages.
  TextSampleSource(std::FILE* stream, std::string label);

  bool readFrame(std::span<double> frame) override;

  // The tokens read so far.
  uint64_t valuesRead() const { return tokensRead_; }

  // Called for each token of two or more characters that are all 0 or 1 ("0110", "0001"),
  // with its position (counted from 0) and the number it is read as: most likely a string
  // of bits, which this format reads as one number.
  using BitStringSeen =
      std::function<void(const std::string& token, uint64_t position, double value)>;
  void onBitString(BitStringSeen callback) { bitStringSeen_ = std::move(callback); }

 private:
  // The next token, false at the end of the input.
  bool nextToken();

  std::FILE* stream_;
  std::string label_;
  std::string token_;
  uint64_t tokensRead_ = 0;  // also the position of the next, counted from 0
  BitStringSeen bitStringSeen_;
};

}  // namespace qfcli
