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

// Each case as the real part, the imaginary part, and the real part of a last sample: the
// first two go through the widest form's vectors, the last through its remainder.
TEST(SampleQuantizer, EachPartIsScaledRoundedAndClipped) {
  for (const PartCase& c : PART_CASES) {
    const std::vector<double> samples = {c.value, 0.0, 0.0, c.value, c.value, 0.0};
    int8_t out[6] = {99, 99, 99, 99, 99, 99};
    qfengine::QuantizeCounts counts;
    qfengine::quantizeSamples<int8_t>(samples, 127.0, out, counts);
    for (size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(out[i], samples[i] == 0.0 ? 0 : c.expected) << c.name << ", part " << i;
    }
    EXPECT_EQ(counts.samples, 3u) << c.name;
    EXPECT_EQ(counts.clipped, c.clipped ? 3u : 0u) << c.name;
    EXPECT_EQ(counts.nan, c.nan ? 3u : 0u) << c.name;
  }
}

// Every pair of values at the edges of rounding and of full scale as one sample, in runs
// starting anywhere among them and of every length up to a few vectors (an odd length leaves
// a last value unwritten): the form this processor runs writes the portable form's integers
// and counts.
template <typename Int>
void expectSameAsPortable(double scale) {
  const double full = qfengine::fullScale<Int>();
  const double edges[] = {0.0,   -0.0,        0.5,        -0.5,        1.5,
                          2.5,   full - 0.5,  full + 0.5, -full - 0.5, full + 1.0,
                          -full, full + 0.49, INFINITY,   -INFINITY,   NAN,
                          1e300, -1e300,      0.999,      -1.0,        0.3};
  std::vector<double> pairs;
  for (double re : edges) {
    for (double im : edges) {
      pairs.push_back(re / scale);
      pairs.push_back(im / scale);
    }
  }
  for (size_t start = 0; start < pairs.size(); start += 2) {
    for (size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 21}) {
      std::vector<double> run(length);
      for (size_t i = 0; i < length; ++i) run[i] = pairs[(start + i) % pairs.size()];
      std::vector<Int> fast(length, 55);
      std::vector<Int> portable(length, 55);
      qfengine::QuantizeCounts fastCounts;
      qfengine::QuantizeCounts portableCounts;
      qfengine::quantizeSamples<Int>(run, scale, fast.data(), fastCounts);
      qfengine::quantizeSamplesPortable<Int>(run, scale, portable.data(), portableCounts);
      ASSERT_EQ(fast, portable) << "start " << start << ", length " << length;
      ASSERT_EQ(fastCounts.samples, portableCounts.samples) << start << ", " << length;
      ASSERT_EQ(fastCounts.clipped, portableCounts.clipped) << start << ", " << length;
      ASSERT_EQ(fastCounts.nan, portableCounts.nan) << start << ", " << length;
    }
  }
}

TEST(SampleQuantizer, EveryFormGivesThePortableIntegersAndCounts) {
  for (double scale : {1.0, 0.25, 3.0}) {
    expectSameAsPortable<int16_t>(scale);
    expectSameAsPortable<int8_t>(scale);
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
