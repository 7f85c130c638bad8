// The sample formats: their table, the sinks that write them and the reader that reads them
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_reader.h"
#include "engine/sample_sinks.h"
#include "support/memory_file.h"

namespace {

using qftest::MemoryFile;

const qfengine::SampleFormat& format(std::string_view name) {
  const qfengine::SampleFormat* found = qfengine::findSampleFormat(name);
  // Throwing makes a misspelled name fail the calling test with a message instead of dereferencing
  // null.
  if (found == nullptr) throw std::invalid_argument("no sample format " + std::string(name));
  return *found;
}

TEST(SampleSinks, WritesTextAndLittleEndianBinary) {
  const std::vector<double> samples = {0.1, -2.0, 1e300, -0.0};
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, format("text"), "out");
    sink->write(samples);
    // One complex sample a line, with up to 17 significant digits, enough for any finite double to
    // read back unchanged. That is why 0.1 shows its trailing 1.
    EXPECT_EQ(out.contents(), "0.10000000000000001 -2\n1.0000000000000001e+300 -0\n");
  }
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, format("cf64"), "out");
    sink->write(samples);
    std::string bytes = out.contents();
    ASSERT_EQ(bytes.size(), 32u);
    // -2.0 is 0xC000000000000000: its last byte comes last in little-endian order.
    EXPECT_EQ(static_cast<unsigned char>(bytes[15]), 0xC0);
    EXPECT_EQ(bytes[8], 0);
    double first = 0;
    // memcpy takes the bytes in the host's own order, so this comparison expects a little-endian
    // host.
    std::memcpy(&first, bytes.data(), 8);
    EXPECT_EQ(first, 0.1);
  }
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, format("cf32"), "out");
    sink->write(samples);
    std::string bytes = out.contents();
    ASSERT_EQ(bytes.size(), 16u);
    float values[4];
    std::memcpy(values, bytes.data(), 16);
    EXPECT_EQ(values[0], 0.1f);
    EXPECT_EQ(values[1], -2.0f);
    EXPECT_EQ(values[2], INFINITY);  // beyond float range
    EXPECT_TRUE(std::signbit(values[3]));
  }
}

TEST(SampleSinks, FormatNames) {
  const std::pair<std::string_view, std::string_view> names[] = {
      {"text", "text"}, {"cf64", "cf64"}, {"cf32", "cf32"}, {"ci16", "ci16"},
      {"sc16", "ci16"}, {"ci8", "ci8"},   {"sc8", "ci8"}};
  // The alternative spellings sc16 and sc8 lead to the rows named ci16 and ci8, so the name in the
  // row found can differ from the one given. Lookup is case-sensitive, and an unknown name gives
  // null.
  for (const auto& [given, name] : names) {
    const qfengine::SampleFormat* found = qfengine::findSampleFormat(given);
    ASSERT_NE(found, nullptr) << given;
    EXPECT_EQ(found->name, name);
  }
  EXPECT_EQ(qfengine::findSampleFormat("CF32"), nullptr);
  EXPECT_EQ(qfengine::findSampleFormat("ci32"), nullptr);
  EXPECT_EQ(qfengine::defaultSampleFormat().name, "text");
  EXPECT_EQ(qfengine::defaultRecordingFormat().name, "cf32");
}

// Every row's size and full scale are what its conversion writes: a sample of a part
// beyond any full scale takes `bytes` bytes and is clipped to +-fullScale.
TEST(SampleSinks, EachFormatWritesWhatItsRowSays) {
  const std::vector<double> samples = {1e12, -1e12};
  for (const qfengine::SampleFormat& each : qfengine::sampleFormats()) {
    // Text has no fixed number of bytes per sample to check.
    if (each.kind == qfengine::SampleKind::text) continue;
    MemoryFile out;
    qfengine::StreamSink sink(out.file, each, "out");
    sink.write(samples);
    const std::string bytes = out.contents();
    ASSERT_EQ(bytes.size(), each.bytes) << each.name;
    if (!qfengine::isIntegerFormat(each)) continue;
    // Both parts are clipped, yet the count is 1, because it counts samples and not parts.
    EXPECT_EQ(sink.counts().clipped, 1u) << each.name;
    int64_t first = 0;  // the first part, positive, little-endian
    // Goes from the highest byte of the first part down to the lowest; the test before the
    // decrement keeps the unsigned index from wrapping. For ci16 the bytes FF 7F give 127 * 256 +
    // 255 = 32767.
    for (size_t i = each.bytes / 2; i-- > 0;) {
      first = first * 256 + static_cast<unsigned char>(bytes[i]);
    }
    EXPECT_EQ(first, each.fullScale) << each.name;
  }
}

TEST(SampleReader, EachFormatReadsBackWhatItsSinkWrote) {
  // Exact in every format at a scale of 64, the integer formats' own included.
  const std::vector<double> samples = {0.5, -0.25, 1.0, -1.0, 0.0, 1.5};
  for (const qfengine::SampleFormat& each : qfengine::sampleFormats()) {
    // At 64 every sample becomes a whole number, such as -0.25 to -16, and the largest, 1.5,
    // becomes 96, which still fits the 127 of ci8. Neither rounding nor clipping can then alter a
    // value.
    const double scale = qfengine::isIntegerFormat(each) ? 64.0 : 1.0;
    MemoryFile file;
    qfengine::StreamSink sink(file.file, each, "out", scale);
    sink.write(samples);
    // C streams need a flush or a reposition between writing and reading, and the reader must
    // start at the first byte.
    std::fflush(file.file);
    std::rewind(file.file);
    qfengine::StreamSampleReader reader(file.file, each, "in", scale);
    // Two spare elements show that the reader stops at the end of the input. read() returns the
    // number of doubles, 6 here, while samplesRead() counts complex samples, 3.
    std::vector<double> read(samples.size() + 2);
    ASSERT_EQ(reader.read(read), samples.size()) << each.name;
    read.resize(samples.size());
    EXPECT_EQ(read, samples) << each.name;
    EXPECT_EQ(reader.samplesRead(), samples.size() / 2) << each.name;
  }
}

TEST(SampleReader, AFormatOfAPartWithNoConversionIsRefusedByBoth) {
  qfengine::SampleFormat wide = format("ci16");
  // Keeps the integer kind of ci16 but claims 8 bytes a part. Both constructors must throw, so the
  // mismatch is caught before a sample is converted.
  wide.bytes = 2 * sizeof(int64_t);
  MemoryFile file;
  EXPECT_THROW(qfengine::StreamSink(file.file, wide, "out"), std::logic_error);
  EXPECT_THROW(qfengine::StreamSampleReader(file.file, wide, "in"), std::logic_error);
}

TEST(SampleSinks, WritesIntegersLittleEndianAndCountsWhatDidNotFit) {
  const std::vector<double> samples = {0.5, -0.25, 2.0, NAN};
  MemoryFile out;
  qfengine::StreamSink sink(out.file, format("ci16"), "out", 1000.0);
  sink.write(samples);
  const std::string bytes = out.contents();
  ASSERT_EQ(bytes.size(), 8u);
  // 500 = 0x01F4, -250 = 0xFF06, 2000 = 0x07D0, NaN as 0: the low byte first.
  const unsigned char expected[] = {0xF4, 0x01, 0x06, 0xFF, 0xD0, 0x07, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 8), 0);
  // Four values are two samples. The NaN counts its sample once and is not clipping, and 2.0
  // scaled to 2000 is well inside 32767, so nothing counts as clipped.
  EXPECT_EQ(sink.counts().samples, 2u);
  EXPECT_EQ(sink.counts().nan, 1u);
  EXPECT_EQ(sink.counts().clipped, 0u);
}

}  // namespace
