// The seeded noise: fixed numbers for a seed whatever the machine or the cut into calls, the
// moments of a standard normal (also for the numbers drawn two a word), and the variance each
// noise level asks for.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "channel/awgn.h"
#include "channel/exact_math.h"

namespace {

using qfchannel::GaussianSource;
using qfchannel::NoiseLevel;
using qfchannel::NoiseReference;

std::vector<double> draw(uint64_t seed, std::initializer_list<size_t> cuts) {
  GaussianSource source(seed);
  std::vector<double> values;
  for (size_t cut : cuts) {
    std::vector<double> part(cut);
    source.fill(part);
    values.insert(values.end(), part.begin(), part.end());
  }
  return values;
}

TEST(Awgn, SeedGivesTheSameNumbersEverywhere) {
  // Written down once: a change of generator, method or logarithm changes them.
  const std::vector<double> first = draw(1, {4});
  const std::vector<double> expected = {-1.7231871044808729, -1.8628716329834898,
                                        0.20277022372068573, -0.92206249058006307};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(first[i], expected[i]) << i;
  EXPECT_EQ(draw(1, {1, 2, 4, 993}), draw(1, {1000}));
  EXPECT_NE(draw(1, {16}), draw(2, {16}));
}

// The generator and the ziggurat written out plainly: xoshiro256++ from splitmix64, a word
// a try, the sign applied by a branch, the slow steps in one loop.
class ReferenceGaussian {
 public:
  explicit ReferenceGaussian(uint64_t seed) {
    for (uint64_t& word : state_) {
      uint64_t z = (seed += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }

  uint64_t word() {
    const auto rotate = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    const uint64_t result = rotate(state_[0] + state_[3], 23) + state_[0];
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotate(state_[3], 45);
    return result;
  }

  double next() {
    const auto uniform = [](uint64_t w) { return static_cast<double>((w >> 11) + 1) * 0x1p-53; };
    for (;;) {
      const uint64_t w = word();
      const size_t layer = w & 127;
      const bool negative = ((w >> 7) & 1) != 0;
      const double x = static_cast<double>(w >> 11) * 0x1p-53 * table_.edge[layer];
      double value = x;
      if (!(x < table_.edge[layer + 1])) {
        if (layer == 0) {
          double a = 0.0;
          double b = 0.0;
          do {
            a = -qfchannel::exactLog(uniform(word())) / table_.edge[1];
            b = -qfchannel::exactLog(uniform(word()));
          } while (b + b < a * a);
          value = table_.edge[1] + a;
        } else {
          const double y = table_.height[layer] +
                           uniform(word()) * (table_.height[layer + 1] - table_.height[layer]);
          if (!(y < qfchannel::exactExp(-0.5 * x * x))) continue;
        }
      }
      return negative ? -value : value;
    }
  }

 private:
  uint64_t state_[4];
  qfchannel::ZigguratTable table_;
};

TEST(Awgn, StreamIsThePlainZigguratsBitForBit) {
  // Long enough to pass through the tail and the wedges thousands of times.
  constexpr size_t COUNT = size_t{1} << 23;
  for (uint64_t seed : {uint64_t{1}, uint64_t{0x5eed}}) {
    ReferenceGaussian reference(seed);
    const std::vector<double> values = draw(seed, {3, COUNT - 3});
    size_t tails = 0;
    for (size_t i = 0; i < COUNT; ++i) {
      const double expected = reference.next();
      tails += std::abs(expected) > 3.442619855899 ? 1 : 0;
      ASSERT_EQ(std::bit_cast<uint64_t>(values[i]), std::bit_cast<uint64_t>(expected))
          << "seed " << seed << " number " << i;
    }
    EXPECT_GT(tails, 1000U);
    // The words a caller draws between the numbers continue the same generator.
    GaussianSource source(seed);
    ReferenceGaussian words(seed);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(source.nextWord(), words.word());
  }
  // The channel adds sigma times each number in turn.
  std::vector<double> samples(100001, 0.25);
  qfchannel::AwgnChannel(0.5, 9).apply(samples);
  ReferenceGaussian reference(9);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double expected = 0.25 + std::sqrt(0.5 / 2.0) * reference.next();
    ASSERT_EQ(std::bit_cast<uint64_t>(samples[i]), std::bit_cast<uint64_t>(expected)) << i;
  }
}

std::vector<double> drawPairs(uint64_t seed, size_t count) {
  GaussianSource source(seed);
  std::vector<double> values(count);
  source.fillPairs(values);
  return values;
}

void expectStandardNormal(const std::vector<double>& values) {
  double sum = 0.0;
  double squares = 0.0;
  double fourth = 0.0;
  size_t beyondTwo = 0;
  size_t inTheTail = 0;  // beyond the ziggurat's last strip
  size_t nearZero = 0;   // in its top strips
  for (double v : values) {
    sum += v;
    squares += v * v;
    fourth += v * v * v * v;
    beyondTwo += std::abs(v) > 2.0 ? 1 : 0;
    inTheTail += std::abs(v) > 3.6 ? 1 : 0;
    nearZero += std::abs(v) < 0.1 ? 1 : 0;
  }
  const double n = static_cast<double>(values.size());
  EXPECT_NEAR(sum / n, 0.0, 0.005);
  EXPECT_NEAR(squares / n, 1.0, 0.005);
  EXPECT_NEAR(fourth / n, 3.0, 0.03);
  EXPECT_NEAR(static_cast<double>(beyondTwo) / n, 0.0455, 0.001);    // P(|x| > 2)
  EXPECT_NEAR(static_cast<double>(inTheTail) / n, 3.18e-4, 0.4e-4);  // P(|x| > 3.6)
  EXPECT_NEAR(static_cast<double>(nearZero) / n, 0.07966, 0.0015);   // P(|x| < 0.1)
}

TEST(Awgn, NumbersHaveTheMomentsOfAStandardNormal) {
  expectStandardNormal(draw(7, {1 << 20}));
}

TEST(Awgn, PairsFromAWordHaveTheMomentsOfAStandardNormal) {
  expectStandardNormal(drawPairs(7, 1 << 20));
  // Two numbers a word: an odd count would leave half a word drawn.
  std::vector<double> odd(3);
  EXPECT_THROW(GaussianSource(1).fillPairs(odd), std::invalid_argument);
}

TEST(Awgn, LogarithmMatchesTheLibrarys) {
  for (double x : {1e-300, 1e-17, 0.001, 0.3, 0.70710678118654752, 0.5, 0.999999, 1.0}) {
    EXPECT_NEAR(qfchannel::exactLog(x), std::log(x), 4e-16 * std::abs(std::log(x)) + 1e-300) << x;
  }
}

TEST(Awgn, NoiseLevelsGiveTheirVariance) {
  // Power 2, N = 4 samples a symbol, k = 4 bits: at 0 dB Es/N0 = 1, so N0 = 2 * 4.
  struct Case {
    NoiseReference reference;
    double db;
    double variance;
  };
  const Case cases[] = {
      {NoiseReference::snr, 0.0, 2.0},  {NoiseReference::snr, 10.0, 0.2},
      {NoiseReference::esn0, 0.0, 8.0}, {NoiseReference::esn0, 20.0, 0.08},
      {NoiseReference::ebn0, 0.0, 2.0}, {NoiseReference::ebn0, 10.0, 0.2},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(qfchannel::noiseVariance(NoiseLevel{c.reference, c.db}, 2.0, 4.0, 4.0), c.variance,
                1e-12 * c.variance);
  }
}

TEST(Awgn, ChannelAddsNoiseOfTheVarianceAsked) {
  std::vector<double> samples(2 << 18, 0.5);
  qfchannel::AwgnChannel channel(0.2, 3);
  channel.apply(samples);
  double power = 0.0;
  for (double v : samples) power += (v - 0.5) * (v - 0.5);
  EXPECT_NEAR(power / static_cast<double>(samples.size() / 2), 0.2, 0.002);
}

}  // namespace
