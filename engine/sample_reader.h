// Samples read back from a stream in one of the sample formats (sample_formats.h), as the
// sinks write them: text lines "re im", or interleaved little-endian I/Q parts (big-endian
// ones too, which recordings of other tools may hold), the integer ones divided by the scale
// they were written with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/sample_formats.h"

namespace qfengine {

class StreamSampleReader {
 public:
  // The caller keeps the stream open and closes it; `label` names it in messages. `scale`
  // divides every part of an integer format; the others ignore it. Throws std::logic_error
  // for a format whose kind and size have no conversion here.
  // `bigEndian`: the binary parts are in big-endian byte order, as a recording may say.
  StreamSampleReader(std::FILE* stream, const SampleFormat& format, std::string label,
                     double scale = 1.0, bool bigEndian = false);

  // Fills `interleaved` (re, im pairs) with the next samples, as many as it holds or as are
  // left. Returns the doubles written, 0 at the end. Throws UsageError naming the label for a
  // read error, a text line that is not two numbers, or an end part-way through a sample,
  // saying how many whole samples came before it; the whole samples a read took before such
  // a fault are given first, and the next read throws.
  size_t read(std::span<double> interleaved);

  // Samples read so far.
  uint64_t samplesRead() const { return samples_; }

 private:
  using Reader = size_t (StreamSampleReader::*)(std::span<double>);
  static Reader readerFor(const SampleFormat& format, bool bigEndian);
  size_t readText(std::span<double> interleaved);
  // Parts of type Part, an integer one divided by the scale.
  template <typename Part, bool bigEndianParts>
  size_t readBinary(std::span<double> interleaved);
  // Reads up to `parts` parts of `partBytes` each into bytes_; returns the parts read.
  size_t readParts(size_t parts, size_t partBytes);

  std::FILE* stream_;
  Reader reader_;
  std::string label_;
  double scale_;
  // A fault met after some whole samples of a read, thrown by the next read.
  [[noreturn]] void fail(const std::string& message);

  uint64_t samples_ = 0;
  uint64_t lines_ = 0;
  std::exception_ptr pending_;
  size_t partial_ = 0;      // the doubles of whole samples a read took before its fault
  std::string pendingCut_;  // a binary read's end part-way through a sample
  std::vector<unsigned char> bytes_;
  std::string line_;
};

}  // namespace qfengine
