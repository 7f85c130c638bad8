// The integer radio formats' rule: scale, round to nearest, clip symmetrically, NaN as 0,
// and the counts of what was clipped or NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "engine/sample_quantizer.h"

namespace {

struct PartCase {
  const char* name;
  double value;
  int expected;  // in ci8, scale 127
  bool clipped;
  bool nan;
};

const PartCase PART_CASES[] = {
    {"full scale", 1.0, 127, false, false},
    {"negative full scale", -1.0, -127, false, false},
    {"half rounds to even", 0.5, 64, false, false},  // 63.5
    {"rounds to nearest", 0.25, 32, false, false},   // 31.75
    {"negative zero", -0.0, 0, false, false},
    {"small negative to zero", -0.003, 0, false, false},
    {"rounding past full scale clips", 1.004, 127, true, false},  // 127.508
    {"just inside full scale", 1.0039, 127, false, false},        // 127.495
    {"beyond the negative side clips symmetrically", -2.0, -127, true, false},
    {"infinity clips", INFINITY, 127, true, false},
    {"negative infinity clips", -INFINITY, -127, true, false},
    {"far beyond the range of long", 1e300, 127, true, false},
    {"NaN is 0", NAN, 0, false, true},
};

TEST(SampleQuantizer, EachPartIsScaledRoundedAndClipped) {
  for (const PartCase& c : PART_CASES) {
    const std::vector<double> sample = {c.value, 0.0};
    int8_t out[2] = {99, 99};
    qfengine::QuantizeCounts counts;
    qfengine::quantizeSamples<int8_t>(sample, 127.0, out, counts);
    EXPECT_EQ(out[0], c.expected) << c.name;
    EXPECT_EQ(out[1], 0) << c.name;
    EXPECT_EQ(counts.samples, 1u) << c.name;
    EXPECT_EQ(counts.clipped, c.clipped ? 1u : 0u) << c.name;
    EXPECT_EQ(counts.nan, c.nan ? 1u : 0u) << c.name;
  }
}

TEST(SampleQuantizer, CountsSamplesNotParts) {
  // Both parts clipped, a NaN beside a clipped part, and one that fits.
  const std::vector<double> samples = {5.0, -5.0, NAN, 5.0, 0.1, -0.1};
  int16_t out[6] = {};
  qfengine::QuantizeCounts counts;
  qfengine::quantizeSamples<int16_t>(samples, 32767.0, out, counts);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32767);  // never -32768
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 32767);
  EXPECT_EQ(out[4], 3277);
  EXPECT_EQ(out[5], -3277);
  EXPECT_EQ(counts.samples, 3u);
  EXPECT_EQ(counts.clipped, 1u);
  EXPECT_EQ(counts.nan, 1u);
  EXPECT_EQ(qfengine::fullScale<int16_t>(), 32767);
  EXPECT_EQ(qfengine::fullScale<int8_t>(), 127);
}

TEST(SampleQuantizer, APeakScaleIsAFinitePositiveNumberOrNone) {
  struct Case {
    const char* name;
    double peak;
    std::optional<double> scale;  // for ci16's full scale
  };
  const Case cases[] = {
      {"unit peak", 1.0, 32767.0},
      {"half", 0.5, 65534.0},
      {"the smallest normal double", std::numeric_limits<double>::min(), std::nullopt},
      {"subnormal", 1e-310, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qfengine::peakScale(32767, c.peak), c.scale) << c.name;
  }
}

}  // namespace
