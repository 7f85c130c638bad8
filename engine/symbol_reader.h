// Whole symbols read from a stream of samples, for a receiver that takes a symbol's samples
// together: an input cut part-way through a symbol, or part-way through a sample, first
// gives every whole symbol before the cut, and then says where it ended.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "engine/sample_reader.h"

namespace qfengine {

class SymbolReader {
 public:
  // Symbols of `samplesPerSymbol` samples (at least 1) from `samples`, which the caller keeps;
  // `label` names the input in messages.
  SymbolReader(StreamSampleReader& samples, size_t samplesPerSymbol, std::string label);

  // Fills `interleaved`, whose size is a whole number of symbols, with the next whole
  // symbols, as many as it holds or as are left; returns the doubles written, 0 at the end.
  // Throws UsageError, once the symbols before it are given, for a fault of the input or
  // an end part-way through a symbol ("LABEL: ends 3 samples into a symbol of 8, after 12
  // whole symbols").
  size_t read(std::span<double> interleaved);

  // As read, but a fault ends the input instead of being thrown (0 is returned from then
  // on), for a run that deals with the symbols before it first; throwFault() then throws it.
  size_t readUntilFault(std::span<double> interleaved);
  // Whether readUntilFault met a fault, and throws it if it did.
  bool faulted() const { return fault_ != nullptr; }
  void throwFault() const;

  // Whole symbols given so far.
  uint64_t symbolsRead() const { return symbols_; }

 private:
  StreamSampleReader& samples_;
  size_t symbolDoubles_;
  std::string label_;
  uint64_t symbols_ = 0;
  std::exception_ptr pending_;
  std::exception_ptr fault_;  // met by readUntilFault
};

}  // namespace qfengine
