/*
 * Checks that a noise level whose variance would not be a finite number above 0 is refused with
 * one text by two functions: noiseLevelProblem returns it as an optional, checkedNoiseVariance
 * throws it as std::invalid_argument. One table of inputs drives both, and a usable level at the
 * end shows that the checked variance equals the unchecked one.
 */
#include "channel/noise_level.h"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

namespace qfchannel {
namespace {

TEST(NoiseLevel, RefusesWhatGivesNoFiniteNoise) {
  struct Case {
    const char* message;
    NoiseLevel level;
    double power = 1;
    double samplesPerSymbol = 1;
    double bits = 1;
  };
  // A row leaves out the trailing values it is not about, and they stay 1. In the last row 1e-300
  // over 10^30 would be 1e-330, below the smallest double of about 4.9e-324, so the variance
  // becomes 0.
  const Case cases[] = {
      {"snr must be a finite number of dB, not nan", {NoiseReference::snr, NAN}},
      {"esn0 must be a finite number of dB, not -inf", {NoiseReference::esn0, -INFINITY}},
      {"signal power must be a finite number above 0, not -1", {NoiseReference::snr, 10}, -1},
      {"signal power must be a finite number above 0, not 0", {NoiseReference::snr, 10}, 0},
      {"signal power must be a finite number above 0, not nan", {NoiseReference::snr, 10}, NAN},
      {"samples per symbol must be a finite number above 0, not 0",
       {NoiseReference::esn0, 10},
       1,
       0},
      {"bits per symbol must be a finite number above 0, not inf",
       {NoiseReference::ebn0, 10},
       1,
       1,
       INFINITY},
      // Noise whose variance overflows, and noise too weak for a double to hold.
      {"ebn0 of -4000 dB gives a noise variance of inf, which must be a finite number above 0",
       {NoiseReference::ebn0, -4000},
       1,
       8,
       4},
      {"snr of 4000 dB gives a noise variance of 0, which must be a finite number above 0",
       {NoiseReference::snr, 4000}},
      {"snr of 300 dB gives a noise variance of 0, which must be a finite number above 0",
       {NoiseReference::snr, 300},
       1e-300},
  };
  for (const Case& c : cases) {
    // An accepted level turns into an empty text here, which matches no row's message and so
    // fails.
    EXPECT_EQ(noiseLevelProblem(c.level, c.power, c.samplesPerSymbol, c.bits).value_or(""),
              c.message);
    try {
      checkedNoiseVariance(c.level, c.power, c.samplesPerSymbol, c.bits);
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  // A level that gives noise is the channel's own variance, bit for bit.
  const NoiseLevel level{NoiseReference::ebn0, 7.5};
  EXPECT_FALSE(noiseLevelProblem(level, 2, 4, 4));
  EXPECT_EQ(checkedNoiseVariance(level, 2, 4, 4), noiseVariance(level, 2, 4, 4));
}

}  // namespace
}  // namespace qfchannel
