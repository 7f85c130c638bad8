/*
 * Checks the filter taps pulseTaps computes for each pulse shape, the parameters it refuses and
 * the names of the shapes. Small builders fill a Pulse, while energy and selfConvolvedAtSymbols
 * measure the resulting taps. Refusals are checked twice, through pulseProblem and through the
 * exception pulseTaps throws, so that both give the same message.
 */
#include "shaping/pulse_taps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace qfshaping {
namespace {

// The 0.3 fills the bt field, which this shape does not use.
Pulse rrc(double rolloff, int span) {
  return {PulseShape::rrc, rolloff, 0.3, span};
}
Pulse rc(double rolloff, int span) {
  return {PulseShape::rc, rolloff, 0.3, span};
}
// Here the rolloff is the unused field.
Pulse gaussian(double bt, int span) {
  return {PulseShape::gaussian, 0.35, bt, span};
}

double energy(const std::vector<double>& taps) {
  // The 0.0 makes the sum a double; an integer 0 would cut off every partial sum.
  return std::inner_product(taps.begin(), taps.end(), taps.begin(), 0.0);
}

// The samples a symbol apart of the pulse convolved with itself, about the peak.
std::vector<double> selfConvolvedAtSymbols(const std::vector<double>& taps, int sps) {
  const auto n = static_cast<int>(taps.size());
  std::vector<double> full(2 * taps.size() - 1, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) full[i + j] += taps[i] * taps[j];
  }
  std::vector<double> picked;
  // The peak of the full convolution is at n - 1, and starting at its remainder keeps it among the
  // picked samples. With 81 taps at 8 samples a symbol the picks are 0, 8, ... 160, with the peak
  // at 80.
  for (int m = (n - 1) % sps; m < static_cast<int>(full.size()); m += sps)
    picked.push_back(full[m]);
  return picked;
}

TEST(PulseTaps, LengthDelayAndEnergyFollowTheSpanAndRate) {
  struct Case {
    Pulse pulse;
    int sps;
    size_t taps;
    int delay;
  };
  // A span of 10 at 8 samples a symbol gives 10 x 8 + 1 = 81 taps, with the delay at the middle
  // tap, 40. 5 x 3 + 1 = 16 would have no middle tap, so that case has 17. The rectangular pulse
  // has just one symbol's taps and no delay.
  const Case cases[] = {
      {rrc(0.35, 10), 8, 81, 40},
      {rrc(0.5, 5), 3, 17, 8},  // 15 samples: one more, odd
      {rc(0.25, 10), 4, 41, 20},
      {gaussian(0.3, 4), 8, 33, 16},
      {{PulseShape::rrc, 0.35, 0.3, {}}, 4, 41, 20},      // the default span, 10
      {{PulseShape::gaussian, 0.35, 0.5, {}}, 4, 17, 8},  // the default span, 4
      {{PulseShape::rect, 0.35, 0.3, {}}, 5, 5, 0},
  };
  for (const Case& c : cases) {
    const std::vector<double> taps = pulseTaps(c.pulse, c.sps);
    EXPECT_EQ(taps.size(), c.taps) << pulseName(c.pulse.shape) << " sps " << c.sps;
    EXPECT_EQ(pulseDelay(c.pulse, c.sps), c.delay);
    // The energy equals the samples a symbol, as it does for a hold of that many ones.
    EXPECT_NEAR(energy(taps), c.sps, 1e-12 * c.sps);
    // Symmetric about the delay, peaking there.
    for (size_t i = 0; i < taps.size(); ++i) {
      EXPECT_DOUBLE_EQ(taps[i], taps[taps.size() - 1 - i]);
      EXPECT_LE(std::abs(taps[i]), taps[static_cast<size_t>(c.delay)]);
    }
  }
}

TEST(PulseTaps, RectangularPulseIsTheHold) {
  EXPECT_EQ(pulseTaps({}, 4), std::vector<double>(4, 1.0));
}

TEST(PulseTaps, RaisedCosineIsZeroAtEveryOtherSymbol) {
  // Rolloff 0.5 puts the formula's removable point, t = 1 / (2 x rolloff) = 1 symbol, on taps 12
  // and 20, both checked below.
  for (const double rolloff : {0.1, 0.35, 0.5, 1.0}) {
    const std::vector<double> taps = pulseTaps(rc(rolloff, 8), 4);
    for (size_t i = 0; i < taps.size(); i += 4) {
      // Span 8 at 4 samples a symbol puts the centre on tap 16, the one symbol instant that is not
      // zero.
      if (i != 16) {
        EXPECT_NEAR(taps[i], 0.0, 1e-15) << rolloff << " tap " << i;
      }
    }
  }
}

TEST(PulseTaps, RootRaisedCosineWithItselfLeavesTheTruncationsSmallResidue) {
  // rolloff 0.25 puts taps on the formula's removable points, t = +-1 symbol.
  for (const double rolloff : {0.25, 0.35, 1.0}) {
    const std::vector<double> picked = selfConvolvedAtSymbols(pulseTaps(rrc(rolloff, 10), 8), 8);
    const double peak = *std::max_element(picked.begin(), picked.end());
    double residue = 0.0;
    // The exact comparison works because peak was copied from this vector. Magnitudes are summed,
    // so the residue is the interference when all neighbours add up against a symbol.
    for (const double value : picked) residue += value == peak ? 0.0 : std::abs(value);
    EXPECT_LT(residue / peak, 0.03) << rolloff;
    // For a symmetric pulse the self-convolution's peak is its energy, here 8.
    EXPECT_NEAR(peak, 8.0, 0.05);
  }
}

TEST(PulseTaps, RefusesParametersOutsideTheirRange) {
  struct Case {
    Pulse pulse;
    int sps;
    const char* message;
  };
  // NaN makes every ordered comparison false, so a check that only asks for too low or too high
  // would let it pass. The last case has a span within its range, but 256 x 4096 + 1 taps is one
  // more than the limit.
  const Case cases[] = {
      {rrc(0.0, 10), 4, "rolloff must be greater than 0 and at most 1, not 0"},
      {rc(1.5, 10), 4, "rolloff must be greater than 0 and at most 1, not 1.5"},
      {rrc(NAN, 10), 4, "rolloff must be greater than 0 and at most 1, not nan"},
      {gaussian(-1, 4), 4, "bt must be greater than 0 and at most 100, not -1"},
      {gaussian(INFINITY, 4), 4, "bt must be greater than 0 and at most 100, not inf"},
      {gaussian(NAN, 4), 4, "bt must be greater than 0 and at most 100, not nan"},
      // Its square overflows, and every tap would be NaN.
      {gaussian(1e200, 4), 4, "bt must be greater than 0 and at most 100, not 1e+200"},
      {gaussian(100.5, 4), 4, "bt must be greater than 0 and at most 100, not 100.5"},
      {rrc(0.35, 0), 4, "span must be a whole number of symbols from 1 to 256, not 0"},
      {rrc(0.35, 257), 4, "span must be a whole number of symbols from 1 to 256, not 257"},
      {rrc(0.35, 256), 4096,
       "span of 256 symbols at 4096 samples a symbol makes more than 1048576 filter taps"},
  };
  for (const Case& c : cases) {
    // An accepted pulse turns into an empty string here and so fails against the message.
    EXPECT_EQ(pulseProblem(c.pulse, c.sps).value_or(""), c.message);
    try {
      pulseTaps(c.pulse, c.sps);
      // Reached only when pulseTaps returned instead of throwing.
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // A shape's foreign parameters are not judged.
  EXPECT_FALSE(pulseProblem({PulseShape::gaussian, -1.0, 0.5, 4}, 4));
  EXPECT_FALSE(pulseProblem({PulseShape::rect, -1.0, -1.0, 0}, 4));
}

TEST(PulseNames, ReadBackEveryShape) {
  for (const std::string_view name : pulseNames()) {
    const std::optional<PulseShape> shape = parsePulseShape(name);
    ASSERT_TRUE(shape);
    EXPECT_EQ(pulseName(*shape), name);
  }
  // Names are case-sensitive.
  EXPECT_FALSE(parsePulseShape("RRC"));
}

}  // namespace
}  // namespace qfshaping
