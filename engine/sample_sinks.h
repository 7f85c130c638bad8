// Output samples written to a stream in one of five formats:
//   text  one element per line, "re im", each %.17g
//   cf64  interleaved little-endian float64 I/Q
//   cf32  interleaved little-endian float32 I/Q
//   ci16  interleaved little-endian signed 16-bit I/Q, scaled (see sample_quantizer.h)
//   ci8   interleaved signed 8-bit I/Q, scaled
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sample_quantizer.h"
#include "engine/sample_stream.h"

namespace qfengine {

enum class SampleFormat { text, cf64, cf32, ci16, ci8 };

// "text", "cf64", "cf32", "ci16" or "ci8"; "sc16" and "sc8" are other names of the last two.
std::optional<SampleFormat> parseSampleFormat(std::string_view name);
// Whether the format is one of the integer ones, which take a scale.
bool isIntegerFormat(SampleFormat format);
// The largest magnitude an integer format writes (32767, 127); 0 for the others.
int32_t integerFullScale(SampleFormat format);

// A sink writing to the stream, which the caller keeps open and closes. A failed write
// throws UsageError naming `label`; OutputClosed when the stream is a pipe whose reader
// has gone (with SIGPIPE ignored).
class StreamSink : public SampleSink {
 public:
  // `scale` multiplies every part written in an integer format; the others ignore it.
  StreamSink(std::FILE* stream, SampleFormat format, std::string label, double scale = 1.0);

  void write(std::span<const double> interleaved) override;

  // What the integer formats clipped or wrote as 0 for a NaN so far.
  const QuantizeCounts& counts() const { return counts_; }

 private:
  void writeText(std::span<const double> interleaved);
  template <typename Sample, typename Word>
  void writeBinary(std::span<const double> interleaved);
  template <typename Int>
  void writeInteger(std::span<const double> interleaved);
  template <typename Int>
  std::vector<Int>& integerBuffer() {
    if constexpr (sizeof(Int) == 1) {
      return signedBytes_;
    } else {
      return shorts_;
    }
  }
  void writeAll(const void* data, size_t size);
  [[noreturn]] void failed();

  std::FILE* stream_;
  SampleFormat format_;
  std::string label_;
  double scale_;
  QuantizeCounts counts_;
  std::vector<unsigned char> bytes_;  // the samples in byte order, on a big-endian host
  std::vector<float> floats_;
  std::vector<int16_t> shorts_;
  std::vector<int8_t> signedBytes_;
};

std::unique_ptr<SampleSink> makeStreamSink(std::FILE* stream, SampleFormat format,
                                           std::string label);

}  // namespace qfengine
