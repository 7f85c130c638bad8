// Input values as text: numbers separated by white space or commas, each token read whole
// as strtod reads it (nan, inf, -0 and 1e-300 are numbers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/sample_stream.h"

namespace qfcli {

class TextSampleSource : public qfengine::SampleSource {
 public:
  // Reads from the stream, which the caller keeps open; `label` names it in messages.
  TextSampleSource(std::FILE* stream, std::string label);

  bool readFrame(std::span<double> frame) override;

 private:
  // The next token, false at the end of the input.
  bool nextToken();

  std::FILE* stream_;
  std::string label_;
  std::string token_;
  uint64_t tokensRead_ = 0;
};

}  // namespace qfcli
