/*
 * Turns a stdio stream of text lines or binary I/Q parts into interleaved doubles. The constructor
 * picks one conversion as a member pointer, and read() calls it for each batch. A conversion that
 * meets a fault leaves the doubles of the whole samples before it in partial_ and throws; read()
 * then returns those and parks the exception in pending_ for the next call. partial_ therefore has
 * to be back at zero before another conversion starts.
 */
#include "engine/sample_reader.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "engine/errors.h"
#include "engine/little_endian.h"

namespace qfengine {
namespace {

bool isBlank(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  return *text == '\0';
}

}  // namespace

StreamSampleReader::StreamSampleReader(std::FILE* stream, const SampleFormat& format,
                                       std::string label, double scale, bool bigEndian)
    : stream_(stream),
      reader_(readerFor(format, bigEndian)),
      label_(std::move(label)),
      scale_(scale) {}

// The conversion for the format's kind, the size of one part and its byte order, chosen once.
StreamSampleReader::Reader StreamSampleReader::readerFor(const SampleFormat& format,
                                                         bool bigEndian) {
  // Text has to be settled first, because withPartType gives nothing for it and would end in the
  // logic_error below.
  if (format.kind == SampleKind::text) return &StreamSampleReader::readText;
  const std::optional<Reader> reader =
      withPartType<Reader>(format, [bigEndian]<typename Part>(std::type_identity<Part>) -> Reader {
        return bigEndian ? &StreamSampleReader::readBinary<Part, true>
                         : &StreamSampleReader::readBinary<Part, false>;
      });
  // Empty when no part type fits: an integer format of 8 bytes a sample would need a 4-byte
  // integer, which SamplePartTypes lacks.
  if (reader) return *reader;
  throw std::logic_error("no conversion reads the sample format " + std::string(format.name));
}

size_t StreamSampleReader::read(std::span<double> interleaved) {
  // The exchange empties pending_ before throwing, so a fault is reported once and a later call
  // reads the stream again.
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  size_t count = 0;
  try {
    // Rounds the span down to whole pairs: of 5 doubles, 4 are offered and the last is left
    // untouched.
    count = (this->*reader_)(interleaved.first(interleaved.size() / 2 * 2));
  } catch (const UsageError&) {
    // The samples before the fault are read; the fault waits for the next read.
    pending_ = std::current_exception();
    count = partial_;
    if (count == 0) std::rethrow_exception(std::exchange(pending_, nullptr));
  }
  partial_ = 0;
  samples_ += count / 2;
  return count;
}

void StreamSampleReader::fail(const std::string& message) {
  // samples_ does not yet include the current read, so its whole samples are added: 10 read
  // earlier and partial_ at 6 give 13.
  throw UsageError(message + ", after " + std::to_string(samples_ + partial_ / 2) +
                   " whole samples");
}

size_t StreamSampleReader::readText(std::span<double> interleaved) {
  size_t written = 0;
  while (written < interleaved.size()) {
    line_.clear();
    int c = 0;
    while ((c = std::fgetc(stream_)) != EOF && c != '\n') line_.push_back(static_cast<char>(c));
    if (c == EOF && std::ferror(stream_) != 0) {
      partial_ = written;
      throw UsageError("Cannot read " + label_ + ": " + std::strerror(errno));
    }
    // A last line without a newline still holds characters here and is parsed; only an empty
    // remainder ends the input.
    if (c == EOF && line_.empty()) break;
    ++lines_;
    const char* text = line_.c_str();
    // Blank lines give no sample but are counted already, so the line number in a message matches
    // the file.
    if (isBlank(text)) continue;
    char* end = nullptr;
    const double re = std::strtod(text, &end);
    char* second = nullptr;
    const double im = end != text ? std::strtod(end, &second) : 0.0;
    // The order matters: with no first number, second is still null and must not reach isBlank. An
    // unmoved end pointer means that no number was found.
    if (end == text || second == end || !isBlank(second)) {
      partial_ = written;
      fail(label_ + ": line " + std::to_string(lines_) + " \"" + line_ +
           "\" is not a sample \"re im\"");
    }
    interleaved[written++] = re;
    interleaved[written++] = im;
  }
  return written;
}

size_t StreamSampleReader::readParts(size_t parts, size_t partBytes) {
  bytes_.resize(parts * partBytes);
  const size_t got = std::fread(bytes_.data(), 1, bytes_.size(), stream_);
  if (got < bytes_.size() && std::ferror(stream_) != 0) {
    throw UsageError("Cannot read " + label_ + ": " + std::strerror(errno));
  }
  const size_t sampleBytes = 2 * partBytes;
  // With 2-byte parts a sample takes 4 bytes: 10 bytes got leave partial_ at 4 doubles and a cut
  // of 2 of 4 bytes.
  if (got % sampleBytes != 0) {
    // The whole samples before the cut are converted; the cut is then thrown.
    partial_ = got / sampleBytes * 2;
    pendingCut_ = label_ + ": ends part-way through a sample (" +
                  std::to_string(got % sampleBytes) + " of its " + std::to_string(sampleBytes) +
                  " bytes)";
  }
  return got / sampleBytes * 2;
}

template <typename Part, bool bigEndianParts>
size_t StreamSampleReader::readBinary(std::span<double> interleaved) {
  using Word = UnsignedOfSize<sizeof(Part)>;
  static_assert(sizeof(Word) == sizeof(Part));
  const size_t parts = readParts(interleaved.size(), sizeof(Part));
  for (size_t i = 0; i < parts; ++i) {
    Word word = 0;
    std::memcpy(&word, bytes_.data() + i * sizeof(Part), sizeof(Part));
    const auto value = static_cast<double>(
        std::bit_cast<Part>(bigEndianParts ? bigEndian(word) : littleEndian(word)));
    if constexpr (std::is_integral_v<Part>) {
      interleaved[i] = value / scale_;
    } else {
      interleaved[i] = value;
    }
  }
  // Thrown only after the loop, since read() hands out the doubles converted above.
  if (!pendingCut_.empty()) fail(std::exchange(pendingCut_, std::string()));
  return parts;
}

}  // namespace qfengine
