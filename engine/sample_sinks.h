// Output samples written to a stream in one of the sample formats (sample_formats.h): text
// lines "re im", each %.17g, or interleaved little-endian I/Q parts, the integer ones scaled
// (see sample_quantizer.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_formats.h"
#include "engine/sample_quantizer.h"
#include "engine/sample_stream.h"

namespace qfengine {

// A sink writing to the stream, which the caller keeps open and closes. A failed write
// throws UsageError naming `label`; OutputClosed when the stream is a pipe whose reader
// has gone (with SIGPIPE ignored).
class StreamSink : public SampleSink {
 public:
  // `scale` multiplies every part written in an integer format; the others ignore it.
  // Throws std::logic_error for a format whose kind and size have no conversion here.
  StreamSink(std::FILE* stream, const SampleFormat& format, std::string label, double scale = 1.0);

  void write(std::span<const double> interleaved) override;

  // What the integer formats clipped or wrote as 0 for a NaN so far.
  const QuantizeCounts& counts() const { return counts_; }

 private:
  void writeText(std::span<const double> interleaved);
  // Parts of type Part, an integer one scaled and quantized.
  template <typename Part>
  void writeBinary(std::span<const double> interleaved);
  void writeAll(const void* data, size_t size);
  [[noreturn]] void failed();

  using Writer = void (StreamSink::*)(std::span<const double>);
  static Writer writerFor(const SampleFormat& format);

  std::FILE* stream_;
  Writer writer_;
  std::string label_;
  double scale_;
  QuantizeCounts counts_;
  std::vector<unsigned char> bytes_;  // the samples in byte order, on a big-endian host
  // The converted parts of a step, a vector for each type of part.
  template <typename Parts>
  struct VectorsOf;
  template <typename... Parts>
  struct VectorsOf<std::tuple<Parts...>> {
    using type = std::tuple<std::vector<Parts>...>;
  };
  typename VectorsOf<SamplePartTypes>::type parts_;
};

std::unique_ptr<SampleSink> makeStreamSink(std::FILE* stream, const SampleFormat& format,
                                           std::string label);

}  // namespace qfengine
