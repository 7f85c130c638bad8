/*
 * Puts interleaved doubles on a C stream as text, floating-point values or scaled integers. The
 * constructor fixes the conversion as a member pointer, and write() calls it for each step. The
 * binary forms hand a whole step to writeAll in one piece, converting in member buffers that are
 * reused between steps; text is printed pair by pair. Errors from either route end in failed().
 * Nothing here flushes the stream, so an error may surface later than the write that caused it.
 */
#include "engine/sample_sinks.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "engine/errors.h"
#include "engine/float_conversion.h"
#include "engine/little_endian.h"

namespace qfengine {

StreamSink::StreamSink(std::FILE* stream, const SampleFormat& format, std::string label,
                       double scale)
    : stream_(stream), writer_(writerFor(format)), label_(std::move(label)), scale_(scale) {}

// The conversion for the format's kind and the size of one part, chosen once.
StreamSink::Writer StreamSink::writerFor(const SampleFormat& format) {
  const size_t partBytes = format.bytes / 2;
  switch (format.kind) {
    case SampleKind::text:
      return &StreamSink::writeText;
    case SampleKind::floating:
      if (partBytes == sizeof(float)) return &StreamSink::writeBinary<float, uint32_t>;
      if (partBytes == sizeof(double)) return &StreamSink::writeBinary<double, uint64_t>;
      break;
    case SampleKind::integer:
      if (partBytes == sizeof(int16_t)) return &StreamSink::writeInteger<int16_t>;
      if (partBytes == sizeof(int8_t)) return &StreamSink::writeInteger<int8_t>;
      break;
  }
  throw std::logic_error("no conversion writes the sample format " + std::string(format.name));
}

void StreamSink::write(std::span<const double> interleaved) {
  (this->*writer_)(interleaved);
}

void StreamSink::writeText(std::span<const double> interleaved) {
  // The bound is i + 1 < size() because size() - 1 would wrap round for an empty span.
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    if (std::fprintf(stream_, "%.17g %.17g\n", interleaved[i], interleaved[i + 1]) < 0) {
      failed();
    }
  }
}

template <typename Sample, typename Word>
void StreamSink::writeBinary(std::span<const double> interleaved) {
  static_assert(sizeof(Sample) == sizeof(Word));
  if constexpr (std::endian::native == std::endian::little) {
    // The samples' own bytes are the format: one conversion of the whole step, one write.
    if constexpr (std::is_same_v<Sample, float>) {
      floats_.resize(interleaved.size());
      convertToFloat(interleaved, floats_.data());
      writeAll(floats_.data(), floats_.size() * sizeof(float));
    } else {
      // Doubles go out from the caller's memory with no copy.
      writeAll(interleaved.data(), interleaved.size() * sizeof(double));
    }
    return;
  }
  bytes_.resize(interleaved.size() * sizeof(Word));
  for (size_t i = 0; i < interleaved.size(); ++i) {
    // The byte order is applied to the unsigned word, never to a floating-point value, whose bits
    // could change when it is copied as a number.
    Word word = littleEndian(std::bit_cast<Word>(static_cast<Sample>(interleaved[i])));
    std::memcpy(bytes_.data() + i * sizeof(Word), &word, sizeof(Word));
  }
  writeAll(bytes_.data(), bytes_.size());
}

template <typename Int>
void StreamSink::writeInteger(std::span<const double> interleaved) {
  using Word = std::make_unsigned_t<Int>;
  std::vector<Int>& buffer = integerBuffer<Int>();
  buffer.resize(interleaved.size());
  Int* values = buffer.data();
  // With scale 32767, a part of 0.5 gives 16383.5 and is stored as 16384 under the default
  // rounding to even; 1.5 is clipped to 32767.
  quantizeSamples<Int>(interleaved, scale_, values, counts_);
  // Single bytes have no order, so only wider integers on a big-endian host need this pass.
  if constexpr (sizeof(Int) > 1 && std::endian::native == std::endian::big) {
    for (size_t i = 0; i < interleaved.size(); ++i) {
      values[i] = static_cast<Int>(littleEndian(static_cast<Word>(values[i])));
    }
  }
  writeAll(values, interleaved.size() * sizeof(Int));
}

void StreamSink::writeAll(const void* data, size_t size) {
  // An empty step passes: fwrite returns 0 for a size of 0.
  if (std::fwrite(data, 1, size, stream_) != size) failed();
}

// Call it straight after the failing stdio call, since another library call could overwrite errno.
void StreamSink::failed() {
  throwWriteError(label_, errno);
}

std::unique_ptr<SampleSink> makeStreamSink(std::FILE* stream, const SampleFormat& format,
                                           std::string label) {
  // The scale stays at its default of 1.0, so integer formats made here are only rounded and
  // clipped: 0.7 is written as 1.
  return std::make_unique<StreamSink>(stream, format, std::move(label));
}

}  // namespace qfengine
