// Hard and soft decisions on noisy symbols against a brute force over the whole table: the
// slicers must pick the nearest point, and the soft bits must be the max-log ratios with
// the documented sign and scale.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/run.h"
#include "receiver/demodulator.h"
#include "tests/receiver/model_fixture.h"

namespace {

using Options = qftest::OptionTexts;

// Models whose table is a grid (square, cross, rotated, one-dimensional), a circle, or
// neither, each under Gray and binary labels.
const std::vector<Options> MODELS = {
    {{"scheme", "qam"}, {"m-ary", "16"}},
    {{"scheme", "qam"}, {"m-ary", "16"}, {"ordering", "binary"}},
    {{"scheme", "qam"}, {"m-ary", "32"}},
    {{"scheme", "qam"}, {"m-ary", "128"}, {"ordering", "binary"}},
    {{"scheme", "qam"}, {"m-ary", "64"}, {"phase-offset", "0.4"}},
    {{"scheme", "qam"}, {"m-ary", "8"}},
    {{"scheme", "pam"}, {"m-ary", "8"}},
    {{"scheme", "psk"}, {"m-ary", "8"}, {"phase-offset", "-2.5"}},
    {{"scheme", "psk"}, {"m-ary", "4"}, {"ordering", "binary"}},
    {{"scheme", "psk"}, {"m-ary", "2"}},
    {{"scheme", "general"}, {"const-real", "1,0.2,-1,0"}, {"const-imag", "0,1,0,-3"}},
};

// Returns interleaved samples, real then imaginary, so 2 * symbols doubles: the layout the
// demodulator's calls take. sigma is the deviation of each component, which makes the complex
// noise variance 2 * sigma * sigma; 0.6 gives 0.72. The generator is passed by reference and moves
// on, so successive models in a test get different draws from one seed.
std::vector<double> noisyTablePoints(const std::vector<std::complex<double>>& points,
                                     size_t symbols, double sigma, std::mt19937_64& random) {
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<double> samples;
  for (size_t j = 0; j < symbols; ++j) {
    // The remainder by points.size() needs a table that is not empty.
    const std::complex<double> point = points[random() % points.size()];
    samples.push_back(point.real() + noise(random));
    samples.push_back(point.imag() + noise(random));
  }
  return samples;
}

// Compares distances, not indices: the point the slicer chose may be no farther from the sample
// than any point in the table. A sample on the border between two points therefore passes
// whichever of them is picked.
TEST(Decisions, SlicersPickTheNearestPoint) {
  std::mt19937_64 random(11);
  for (const Options& options : MODELS) {
    const qftest::StartedModel started = qftest::startedModel(options);
    qfreceiver::Demodulator demodulator(*started.model);
    // Noise wide enough to reach past the outer points and into the empty corners.
    const std::vector<double> samples = noisyTablePoints(started.points, 4000, 0.6, random);
    // One index for each of the 4000 symbols. MODELS sets no samples-per-symbol, and the test
    // counts one complex sample to a symbol, so this size must follow the symbol count passed to
    // noisyTablePoints.
    std::vector<uint32_t> indices(2000 * 2);
    demodulator.decide(samples, indices);
    for (size_t j = 0; j < samples.size() / 2; ++j) {
      const std::complex<double> y(samples[2 * j], samples[2 * j + 1]);
      // std::norm is the squared magnitude, which orders points as the distance does and needs no
      // square root.
      const double chosen = std::norm(y - started.points[indices[j]]);
      for (const std::complex<double>& point : started.points) {
        // The relative slack of 1e-12 absorbs rounding, since the slicer may reach its choice by
        // other arithmetic than this direct distance.
        ASSERT_LE(chosen, std::norm(y - point) * (1 + 1e-12))
            << "symbol " << j << " at " << y << " decided " << indices[j];
      }
    }
  }
}

// Brute-force max-log ratio and exact log-sum-exp ratio of bit b, LLR = ln P(1) - ln P(0).
struct BruteForce {
  // The nearest point of each bit value stands for its whole set here, while exact sums over the
  // set; with a single point on each side the two are equal.
  double maxLog;
  double exact;
};

// Splits the table by the value of one label bit and compares the two halves. With points at 1 and
// -1 labelled 1 and 0, y = 0.5 and scale 2, the metrics are 0.5 and 4.5, so maxLog is 4.5 - 0.5 =
// 4. The exact ratio needs each half to hold a point near enough that exp(-metric) does not
// underflow to zero, or its logarithm is infinite.
BruteForce bruteForce(const qfreceiver::Demodulator& demodulator,
                      const std::vector<std::complex<double>>& points, std::complex<double> y,
                      double scale, int32_t bit) {
  const int32_t k = demodulator.bitsPerSymbol();
  // Infinity lets the first metric of each half replace it, whatever its size.
  double closest[2] = {std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity()};
  double sum[2] = {0.0, 0.0};
  for (size_t i = 0; i < points.size(); ++i) {
    // Bit 0 is the label's most significant bit: with k = 4, bit 0 shifts by 3 and bit 3 by 0. The
    // soft bits are laid out in the same order.
    const uint32_t value = (demodulator.label(static_cast<uint32_t>(i)) >> (k - 1 - bit)) & 1U;
    const double metric = scale * std::norm(y - points[i]);
    closest[value] = std::min(closest[value], metric);
    sum[value] += std::exp(-metric);
  }
  // ln P is close to minus the smallest metric, so the bit-0 metric comes first: the result is
  // positive when the nearest point with a 1 is the closer one.
  return {closest[0] - closest[1], std::log(sum[1]) - std::log(sum[0])};
}

// Checks each soft bit twice: closely against the brute-force max-log ratio, and within the
// theoretical gap against the exact ratio. The second check would still catch a wrong scale or
// sign if the max-log reference shared the mistake.
TEST(Decisions, SoftBitsAreMaxLogRatiosOfTheLabels) {
  std::mt19937_64 random(12);
  constexpr double NOISE_VARIANCE = 0.3;
  for (const char* n : {"1", "2"}) {
    for (const Options& options : MODELS) {
      Options withN = options;
      withN.emplace_back("samples-per-symbol", n);
      const qftest::StartedModel started = qftest::startedModel(withN);
      qfreceiver::Demodulator demodulator(*started.model);
      const size_t perSymbol = demodulator.samplesPerSymbol();
      const std::vector<double> means = noisyTablePoints(started.points, 300, 0.4, random);
      // Each symbol's N samples spread around its mean, which the receiver must average.
      std::vector<double> samples;
      for (size_t j = 0; j < means.size() / 2; ++j) {
        for (size_t s = 0; s < perSymbol; ++s) {
          // The two offsets cancel in the average, so the mean of each symbol stays the reference
          // point. A receiver that read one sample of the two would be off by 0.25 in each
          // component. This holds for N of 1 or 2; with three samples the offsets 0.25, -0.25,
          // -0.25 would no longer sum to zero.
          const double spread = perSymbol == 1 ? 0.0 : (s == 0 ? 0.25 : -0.25);
          samples.push_back(means[2 * j] + spread);
          samples.push_back(means[2 * j + 1] - spread);
        }
      }
      const int32_t k = demodulator.bitsPerSymbol();
      std::vector<float> llrs(means.size() / 2 * static_cast<size_t>(k));
      demodulator.llr(samples, NOISE_VARIANCE, llrs);
      // The variance handed to llr is that of one sample. Averaging N samples divides it by N, so
      // the metric's factor is 1 / 0.3 = 3.33 for one sample and 2 / 0.3 = 6.67 for two.
      const double scale = static_cast<double>(perSymbol) / NOISE_VARIANCE;
      // Max-log differs from the exact ratio by at most ln(M/2).
      const double maxLogGap = std::log(static_cast<double>(started.points.size()) / 2.0) + 1e-9;
      for (size_t j = 0; j < means.size() / 2; ++j) {
        const std::complex<double> y(means[2 * j], means[2 * j + 1]);
        for (int32_t b = 0; b < k; ++b) {
          const BruteForce expected = bruteForce(demodulator, started.points, y, scale, b);
          const float got = llrs[j * static_cast<size_t>(k) + static_cast<size_t>(b)];
          // The soft bits are floats while the reference is double, so the tolerance grows with
          // the value; the added 1 keeps it above zero for ratios near zero.
          ASSERT_NEAR(got, expected.maxLog, 1e-5 * (1 + std::abs(expected.maxLog)))
              << "symbol " << j << " bit " << b << " N=" << n;
          ASSERT_LE(std::abs(got - expected.exact), maxLogGap + 1e-5 * std::abs(expected.exact));
        }
      }
    }
  }
}

// Runs two demodulators of the same model over the same samples, one switched to two lanes before
// its first call, and requires identical bytes from both.
TEST(Decisions, SoftBitsAreTheSameInTwoLanesAndFour) {
  // Runs of every length modulo four, noise wide enough to reach every level's set, and
  // samples that are not finite.
  std::mt19937_64 random(13);
  for (const Options& options : MODELS) {
    const qftest::StartedModel started = qftest::startedModel(options);
    qfreceiver::Demodulator four(*started.model);
    qfreceiver::Demodulator two(*started.model);
    two.useTwoLanes();
    std::vector<double> samples = noisyTablePoints(started.points, 1031, 1.5, random);
    // Each odd value becomes the real part of a symbol of its own, with 0.5 as the imaginary part.
    // 1e300 is finite, but its square overflows a double.
    for (double odd : {std::numeric_limits<double>::infinity(), -0.0, 1e300,
                       std::numeric_limits<double>::quiet_NaN()}) {
      samples.push_back(odd);
      samples.push_back(0.5);
    }
    const auto k = static_cast<size_t>(four.bitsPerSymbol());
    for (size_t symbols : {samples.size() / 2, size_t{1}, size_t{2}, size_t{3}, size_t{257}}) {
      // Taking the run from the end keeps the odd symbols in it: a run of one is the NaN symbol, a
      // run of two adds 1e300, and the longer ones reach back into the noisy points.
      const std::span<const double> part = std::span<const double>(samples).last(2 * symbols);
      std::vector<float> wide(symbols * k);
      std::vector<float> narrow(symbols * k);
      four.llr(part, 0.2, wide);
      two.llr(part, 0.2, narrow);
      // Bytes are compared because == would reject two equal NaNs and accept 0.0 for -0.0.
      ASSERT_EQ(std::memcmp(wide.data(), narrow.data(), wide.size() * sizeof(float)), 0)
          << options[1].second << " " << symbols << " symbols";
    }
  }
}

// Sends each table point without noise, so the sign of a soft bit must spell out that point's
// label: positive for a 1, as in bruteForce.
TEST(Decisions, SoftBitSignsFavourTheSentLabel) {
  const qftest::StartedModel started = qftest::startedModel({{"scheme", "qam"}, {"m-ary", "16"}});
  qfreceiver::Demodulator demodulator(*started.model);
  for (uint32_t i = 0; i < 16; ++i) {
    const double sample[2] = {started.points[i].real(), started.points[i].imag()};
    float llrs[4];
    demodulator.llr(sample, 0.1, llrs);
    for (int b = 0; b < 4; ++b) {
      const bool one = (demodulator.label(i) >> (3 - b)) & 1U;
      // The strict comparison counts a soft bit of exactly zero as a 0.
      EXPECT_EQ(llrs[b] > 0, one) << "index " << i << " bit " << b;
    }
  }
}

}  // namespace

namespace {

// Demodulates one stream whole and then in two calls cut after the fifth of twelve symbols; both
// must give back the input. The demodulator sees no samples past the cut in the first call, so the
// fifth symbol has to come out right without them.
TEST(Decisions, CallsCutAnywhereDecideAsOneAndResetForgets) {
  // DPSK carries the previous symbol from call to call; OQPSK decides each call alone.
  for (const char* scheme : {"dpsk", "oqpsk"}) {
    auto model = qftest::compileModel({{"scheme", scheme},
                                       {"m-ary", "4"},
                                       {"input-type", "integer"},
                                       {"samples-per-symbol", "2"}},
                                      [] {
                                        qfengine::SignalOptions signal;
                                        signal.inputDims = qfengine::PortShape{{12}};
                                        return signal;
                                      }());
    const std::vector<double> input = {3, 1, 0, 2, 2, 1, 0, 3, 3, 3, 1, 0};
    qftest::VectorSource source(input);
    qftest::VectorSink sink;
    qfengine::runModel(*model, source, sink, {});
    qfreceiver::Demodulator demodulator(*model);
    // Counted in doubles: two components times two samples is 4 a symbol, so the cut falls at 20
    // of the 48 doubles.
    const size_t perSymbol = 2 * demodulator.samplesPerSymbol();
    std::vector<double> whole(12);
    demodulator.demodulate(sink.values, whole);
    EXPECT_EQ(whole, input) << scheme;
    // Without the reset, DPSK would measure the first symbol of the next run against the last
    // symbol of the whole run.
    demodulator.reset();
    std::vector<double> pieces(12);
    const std::span<const double> samples(sink.values);
    demodulator.demodulate(samples.first(5 * perSymbol), std::span<double>(pieces).first(5));
    demodulator.demodulate(samples.subspan(5 * perSymbol), std::span<double>(pieces).subspan(5));
    EXPECT_EQ(pieces, input) << scheme;
    // Eleven places for twelve symbols: the sizes must be refused with an exception, not cut short
    // or written past the end.
    std::vector<uint32_t> tooFew(11);
    EXPECT_THROW(demodulator.decide(samples, tooFew), std::length_error);
  }
}

}  // namespace

namespace {

// Compares two routes to the same decisions: decide gives table indices, whose labels are unpacked
// here, and demodulate gives the bits directly. The input is pure noise, so there is no sent data
// to compare with, only the agreement of the two. A scheme that carries state between calls would
// need a reset() between them.
TEST(Decisions, ValuesAgreeWithTheDecisionsOverLongNoisyRuns) {
  // demodulate works through its input in pieces; OQPSK's last quadrature of each piece
  // reaches into the next.
  for (const auto& [scheme, mAry] : {std::pair{"oqpsk", "4"}, std::pair{"qam", "16"}}) {
    const qftest::StartedModel started =
        qftest::startedModel({{"scheme", scheme}, {"m-ary", mAry}, {"samples-per-symbol", "2"}});
    qfreceiver::Demodulator demodulator(*started.model);
    std::mt19937_64 random(21);
    std::normal_distribution<double> noise(0.0, 0.7);
    std::vector<double> samples(2 * demodulator.samplesPerSymbol() * 4000);
    for (double& value : samples) value = noise(random);
    std::vector<uint32_t> indices(4000);
    demodulator.decide(samples, indices);
    std::vector<double> values(4000 * demodulator.valuesPerSymbol());
    demodulator.demodulate(samples, values);
    const auto k = static_cast<size_t>(demodulator.bitsPerSymbol());
    for (size_t j = 0; j < indices.size(); ++j) {
      for (size_t b = 0; b < k; ++b) {
        // Bits come out most significant first: a label of 2 with k = 2 gives the values 1, 0.
        // Stepping by k relies on these models giving one value per bit, so that valuesPerSymbol()
        // equals bitsPerSymbol().
        ASSERT_EQ(values[j * k + b], (demodulator.label(indices[j]) >> (k - 1 - b)) & 1U)
            << scheme << " symbol " << j;
      }
    }
  }
}

}  // namespace
