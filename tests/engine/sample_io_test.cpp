// The three output formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_sinks.h"
#include "support/memory_file.h"

namespace {

using qftest::MemoryFile;

TEST(SampleSinks, WritesTextAndLittleEndianBinary) {
  const std::vector<double> samples = {0.1, -2.0, 1e300, -0.0};
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, qfengine::SampleFormat::text, "out");
    sink->write(samples);
    EXPECT_EQ(out.contents(), "0.10000000000000001 -2\n1.0000000000000001e+300 -0\n");
  }
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, qfengine::SampleFormat::cf64, "out");
    sink->write(samples);
    std::string bytes = out.contents();
    ASSERT_EQ(bytes.size(), 32u);
    // -2.0 is 0xC000000000000000: its last byte comes last in little-endian order.
    EXPECT_EQ(static_cast<unsigned char>(bytes[15]), 0xC0);
    EXPECT_EQ(bytes[8], 0);
    double first = 0;
    std::memcpy(&first, bytes.data(), 8);
    EXPECT_EQ(first, 0.1);
  }
  {
    MemoryFile out;
    auto sink = qfengine::makeStreamSink(out.file, qfengine::SampleFormat::cf32, "out");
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
  EXPECT_EQ(qfengine::parseSampleFormat("text"), qfengine::SampleFormat::text);
  EXPECT_EQ(qfengine::parseSampleFormat("cf64"), qfengine::SampleFormat::cf64);
  EXPECT_EQ(qfengine::parseSampleFormat("cf32"), qfengine::SampleFormat::cf32);
  EXPECT_EQ(qfengine::parseSampleFormat("ci16"), qfengine::SampleFormat::ci16);
  EXPECT_EQ(qfengine::parseSampleFormat("sc16"), qfengine::SampleFormat::ci16);
  EXPECT_EQ(qfengine::parseSampleFormat("ci8"), qfengine::SampleFormat::ci8);
  EXPECT_EQ(qfengine::parseSampleFormat("sc8"), qfengine::SampleFormat::ci8);
  EXPECT_FALSE(qfengine::parseSampleFormat("CF32"));
  EXPECT_FALSE(qfengine::parseSampleFormat("ci32"));
}

TEST(SampleSinks, WritesIntegersLittleEndianAndCountsWhatDidNotFit) {
  const std::vector<double> samples = {0.5, -0.25, 2.0, NAN};
  MemoryFile out;
  qfengine::StreamSink sink(out.file, qfengine::SampleFormat::ci16, "out", 1000.0);
  sink.write(samples);
  const std::string bytes = out.contents();
  ASSERT_EQ(bytes.size(), 8u);
  // 500 = 0x01F4, -250 = 0xFF06, 2000 = 0x07D0, NaN as 0: the low byte first.
  const unsigned char expected[] = {0xF4, 0x01, 0x06, 0xFF, 0xD0, 0x07, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, 8), 0);
  EXPECT_EQ(sink.counts().samples, 2u);
  EXPECT_EQ(sink.counts().nan, 1u);
  EXPECT_EQ(sink.counts().clipped, 0u);
}

}  // namespace
