/*
 * Checks the interpolator against a direct convolution written out from its definition, and its
 * float output against its double output. Random taps and inputs come from fixed seeds, so a
 * failure repeats. The interpolator keeps input history between calls, so the main test feeds the
 * input in uneven pieces, compares the joined output with one convolution of the whole, then
 * resets and repeats. The last test covers the arguments the constructor refuses.
 */
#include "shaping/polyphase_interpolator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qfshaping {
namespace {

std::vector<double> randomValues(size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> values(count);
  for (double& v : values) v = value(generator);
  return values;
}

// The definition: the input zero-stuffed to `factor` samples each, convolved with the taps.
std::vector<double> convolved(const std::vector<double>& interleaved,
                              const std::vector<double>& taps, int factor) {
  // Samples are interleaved pairs, so the count is half the size. The output has count * l pairs
  // and stops there, without the tail that would follow the last input.
  const size_t count = interleaved.size() / 2;
  const auto l = static_cast<size_t>(factor);
  std::vector<double> out(2 * count * l, 0.0);
  for (size_t m = 0; m < count * l; ++m) {
    // Stopping at t = m means that nothing precedes the first input, which is the state a new or
    // reset interpolator must start from.
    for (size_t t = 0; t < taps.size() && t <= m; ++t) {
      // Only every l-th stuffed sample is non-zero. With a factor of 3, output 7 uses taps 1, 4
      // and 7 on inputs 2, 1 and 0.
      if ((m - t) % l != 0) continue;
      const size_t n = (m - t) / l;
      out[2 * m] += taps[t] * interleaved[2 * n];
      out[2 * m + 1] += taps[t] * interleaved[2 * n + 1];
    }
  }
  return out;
}

TEST(PolyphaseInterpolator, IsTheConvolutionOfTheZeroStuffedInputWhateverTheCalls) {
  struct Case {
    int factor;
    size_t taps;
  };
  // Factors below, at and between the kernel's blocks of phases; tap counts that fill the
  // last phase row or not, and shorter than one row.
  const Case cases[] = {{1, 11}, {2, 21}, {3, 31}, {4, 41},   {5, 3},
                        {8, 81}, {8, 8},  {9, 91}, {16, 161}, {12, 100}};
  for (const Case& c : cases) {
    const std::vector<double> taps = randomValues(c.taps, 3);
    const std::vector<double> input = randomValues(2 * 50, 5);
    const std::vector<double> expected = convolved(input, taps, c.factor);
    // Whole, then in calls of 1, 7 and the rest, then once more after a reset.
    PolyphaseInterpolator interpolator(taps, c.factor);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<double> out(expected.size());
      // Cuts count doubles, not samples, and stay even so that no pair is split: 0, 2, 16 and 100
      // give calls of 1, 7 and 42 samples.
      const size_t cuts[] = {0, 2, 16, input.size()};
      for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
        const std::span<const double> piece(input.data() + cuts[i], cuts[i + 1] - cuts[i]);
        // Each input double yields c.factor output doubles, so with a factor of 3 the piece
        // starting at 16 is written from 48.
        interpolator.interpolate(piece, out.data() + cuts[i] * c.factor);
      }
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], expected[i], 1e-12)
            << "factor " << c.factor << " taps " << c.taps << " element " << i;
      }
      // Clears the history; otherwise the next pass would begin with the end of this input still
      // in the filter.
      interpolator.reset();
    }
  }
}

// Two interpolators are needed because each call advances the history. Equality is exact, so the
// float path must round the double result once and not calculate in float.
TEST(PolyphaseInterpolator, FloatOutputIsTheDoubleOutputRounded) {
  const std::vector<double> taps = randomValues(81, 7);
  const std::vector<double> input = randomValues(2 * 300, 9);
  PolyphaseInterpolator wide(taps, 8);
  PolyphaseInterpolator narrow(taps, 8);
  std::vector<double> doubles(input.size() * 8);
  std::vector<float> floats(input.size() * 8);
  wide.interpolate(input, doubles.data());
  narrow.interpolate(input, floats.data());
  for (size_t i = 0; i < doubles.size(); ++i) {
    ASSERT_EQ(floats[i], static_cast<float>(doubles[i])) << i;
  }
}

TEST(PolyphaseInterpolator, RefusesNoTapsAndFactorsBelowOne) {
  const std::vector<double> taps(3, 1.0);
  // Each call has one bad argument and one good one, so the exception can only come from the
  // argument under test.
  EXPECT_THROW(PolyphaseInterpolator({}, 2), std::invalid_argument);
  EXPECT_THROW(PolyphaseInterpolator(taps, 0), std::invalid_argument);
}

}  // namespace
}  // namespace qfshaping
