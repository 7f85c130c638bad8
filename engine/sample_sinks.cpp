/*
 * Writes interleaved doubles to a stdio stream as text lines or little-endian binary parts. The
 * constructor picks the conversion for the format once, and write() calls it through a member
 * pointer for each step's samples. Binary conversions fill a member buffer where the bytes must
 * change and pass it to writeAll; a failed write of either kind ends in failed(), which reports it
 * under the sink's label.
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
  if (format.kind == SampleKind::text) return &StreamSink::writeText;
  const std::optional<Writer> writer =
      withPartType<Writer>(format, []<typename Part>(std::type_identity<Part>) -> Writer {
        return &StreamSink::writeBinary<Part>;
      });
  if (writer) return *writer;
  throw std::logic_error("no conversion writes the sample format " + std::string(format.name));
}

void StreamSink::write(std::span<const double> interleaved) {
  (this->*writer_)(interleaved);
}

void StreamSink::writeText(std::span<const double> interleaved) {
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    // 17 significant digits are enough for any finite double to read back as the same value.
    if (std::fprintf(stream_, "%.17g %.17g\n", interleaved[i], interleaved[i + 1]) < 0) {
      failed();
    }
  }
}

template <typename Part>
void StreamSink::writeBinary(std::span<const double> interleaved) {
  using Word = UnsignedOfSize<sizeof(Part)>;
  static_assert(sizeof(Word) == sizeof(Part));
  if constexpr (std::is_integral_v<Part>) {
    // The buffer for this part type is a member, so its capacity carries over from one step to the
    // next.
    std::vector<Part>& buffer = std::get<std::vector<Part>>(parts_);
    buffer.resize(interleaved.size());
    Part* values = buffer.data();
    // Adds to counts_ rather than starting it afresh, and needs room for one integer per double,
    // hence the resize above.
    quantizeSamples<Part>(interleaved, scale_, values, counts_);
    // Single bytes have no order to swap, and a little-endian host already holds the integers as
    // the format wants them.
    if constexpr (sizeof(Part) > 1 && std::endian::native == std::endian::big) {
      for (size_t i = 0; i < interleaved.size(); ++i) {
        values[i] = static_cast<Part>(littleEndian(static_cast<Word>(values[i])));
      }
    }
    writeAll(values, interleaved.size() * sizeof(Part));
  } else {
    // Three samples are 6 doubles: 24 bytes go out as float, 48 as double, the latter straight
    // from the caller's span without a copy.
    if constexpr (std::endian::native == std::endian::little) {
      // The samples' own bytes are the format: one conversion of the whole step, one write.
      if constexpr (std::is_same_v<Part, float>) {
        std::vector<float>& floats = std::get<std::vector<float>>(parts_);
        floats.resize(interleaved.size());
        convertToFloat(interleaved, floats.data());
        writeAll(floats.data(), floats.size() * sizeof(float));
      } else {
        writeAll(interleaved.data(), interleaved.size() * sizeof(double));
      }
      return;
    }
    // Reached on a host that is not little-endian, where each part is narrowed and reordered
    // singly.
    bytes_.resize(interleaved.size() * sizeof(Word));
    for (size_t i = 0; i < interleaved.size(); ++i) {
      Word word = littleEndian(std::bit_cast<Word>(static_cast<Part>(interleaved[i])));
      std::memcpy(bytes_.data() + i * sizeof(Word), &word, sizeof(Word));
    }
    writeAll(bytes_.data(), bytes_.size());
  }
}

void StreamSink::writeAll(const void* data, size_t size) {
  // An item size of 1 makes fwrite return bytes, so a short write shows as a smaller count.
  if (std::fwrite(data, 1, size, stream_) != size) failed();
}

void StreamSink::failed() {
  // errno is read first thing after the failed stdio call, before another call can overwrite it.
  throwWriteError(label_, errno);
}

std::unique_ptr<SampleSink> makeStreamSink(std::FILE* stream, const SampleFormat& format,
                                           std::string label) {
  return std::make_unique<StreamSink>(stream, format, std::move(label));
}

}  // namespace qfengine
