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
  EXPECT_FALSE(qfengine::parseSampleFormat("CF32"));
}

}  // namespace
