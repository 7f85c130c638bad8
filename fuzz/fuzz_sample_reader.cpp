// Fuzzes the sample reader on hostile and truncated bytes, in every format of the table. The
// first byte picks the format, the second how many samples one read asks for; the rest is the
// stream. A binary stream must read back as its parts say, the integer ones divided by the
// scale, every whole sample given, and end with a UsageError exactly when it stops part-way
// through a sample, after the whole samples before the cut; a text stream may be refused only
// with a UsageError, and always yields whole samples.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_formats.h"
#include "engine/sample_reader.h"

namespace {

static_assert(std::endian::native == std::endian::little,
              "the expected parts are decoded as the host's own words");

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

// Part `i` of the stream as the format holds it, decoded here independently of the reader.
double expectedPart(const qfengine::SampleFormat& format, const uint8_t* bytes, size_t i,
                    double scale) {
  const size_t partBytes = format.bytes / 2;
  const uint8_t* at = bytes + i * partBytes;
  const std::optional<double> value =
      qfengine::withPartType<double>(format, [&]<typename Part>(std::type_identity<Part>) {
        Part part;
        std::memcpy(&part, at, sizeof part);
        const auto wide = static_cast<double>(part);
        return qfengine::kindOfPart<Part>() == qfengine::SampleKind::integer ? wide / scale : wide;
      });
  if (!value) broken("a binary format with no part type");
  return *value;
}

bool sameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::span<const qfengine::SampleFormat> formats = qfengine::sampleFormats();
  const qfengine::SampleFormat& format = formats[data[0] % formats.size()];
  const size_t perRead = 1 + data[1] % 64;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;
  const bool binary = format.kind != qfengine::SampleKind::text;
  const double scale = format.fullScale > 0 ? format.fullScale : 1.0;

  // fmemopen takes no empty buffer: an empty stream is an empty temporary file.
  std::FILE* file =
      length > 0 ? fmemopen(const_cast<uint8_t*>(stream), length, "r") : std::tmpfile();
  if (file == nullptr) return 0;
  qfengine::StreamSampleReader reader(file, format, "fuzz input", scale);
  std::vector<double> values(2 * perRead);
  size_t parts = 0;
  bool refused = false;
  try {
    for (size_t got; (got = reader.read(values)) > 0;) {
      if (got % 2 != 0 || got > values.size()) broken("a read that is not whole samples");
      for (size_t i = 0; binary && i < got; ++i) {
        if (!sameBits(values[i], expectedPart(format, stream, parts + i, scale))) {
          broken("a part read back as another value");
        }
      }
      parts += got;
      if (reader.samplesRead() != parts / 2) broken("samplesRead counts other samples");
    }
  } catch (const qfengine::UsageError&) {
    refused = true;
  }
  std::fclose(file);

  if (binary) {
    const bool truncated = length % format.bytes != 0;
    if (refused != truncated) broken("a refusal other than of a sample cut short");
    // Every whole sample is given, those before a cut included.
    if (parts / 2 > length / format.bytes) broken("more samples than the bytes hold");
    if (parts / 2 != length / format.bytes) broken("samples left unread or lost before a cut");
  }
  return 0;
}
