// The stream receiver takes DPSK: the block's DPSK through carrier offset and phase, clock
// offset and noise, received in calls of any size, gives the sent bits once the loops have
// locked, whatever the carrier's phase, with no rotation left to resolve.
#include "chain/stream_receiver.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/special_functions/bessel.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/chain/shaped_model_fixture.h"
#include "tests/sync/synthetic_signal.h"

namespace {

struct DpskCell {
  const char* name;
  const char* points;
  const char* phaseOffset;  // added to every step: the ring turns by it each symbol
  int samplesPerSymbol;
  double carrier;  // cycles a sample
  double clockRatio;
  double esn0Db;
  double largestBer;  // from the lock on, over the phases; 0 where the Es/N0 leaves no error
};

// Gray DQPSK's bit error rate over white Gaussian noise, exactly: with a, b =
// sqrt(2 Eb/N0 (1 -+ 1/sqrt 2)), Q1(a, b) - I0(a b) e^{-(a^2 + b^2) / 2} / 2, where Marcum's
// Q1(a, b) is the tail beyond b^2 of the non-central chi-squared of 2 degrees and centre a^2.
double dqpskBer(double ebn0Db) {
  const double ebn0 = std::pow(10.0, ebn0Db / 10.0);
  const double a = std::sqrt(2.0 * ebn0 * (1.0 - 1.0 / std::numbers::sqrt2));
  const double b = std::sqrt(2.0 * ebn0 * (1.0 + 1.0 / std::numbers::sqrt2));
  const double marcum = boost::math::cdf(
      boost::math::complement(boost::math::non_central_chi_squared(2.0, a * a), b * b));
  return marcum - 0.5 * boost::math::cyl_bessel_i(0, a * b) * std::exp(-(a * a + b * b) / 2.0);
}

void PrintTo(const DpskCell& cell, std::ostream* out) {
  *out << cell.name;
}

std::string cellName(const testing::TestParamInfo<DpskCell>& cell) {
  return cell.param.name;
}

// Compiled and started.
qftest::Shaped compile(const DpskCell& cell) {
  const std::string rate = std::to_string(cell.samplesPerSymbol);
  qftest::Shaped shaped = qftest::compileShaped({{"scheme", "dpsk"},
                                                 {"m-ary", cell.points},
                                                 {"phase-offset", cell.phaseOffset},
                                                 {"samples-per-symbol", rate.c_str()}});
  shaped.model->start();
  return shaped;
}

// The block's symbols for `bits`, a frame a step.
std::vector<std::complex<double>> blockSymbols(qfengine::Model& model,
                                               const std::vector<double>& bits) {
  const size_t width = model.inputWidth();
  std::vector<std::complex<double>> symbols;
  for (size_t at = 0; at + width <= bits.size(); at += width) {
    const std::span<const double> out = model.step(true, std::span(bits).subspan(at, width));
    for (size_t i = 0; i + 1 < out.size(); i += 2) symbols.emplace_back(out[i], out[i + 1]);
  }
  return symbols;
}

class DpskStreamTest : public testing::TestWithParam<DpskCell> {};

TEST_P(DpskStreamTest, GivesTheSentBitsAfterTheLockWhateverTheCarriersPhase) {
  const DpskCell& cell = GetParam();
  constexpr size_t SYMBOLS = 6000;
  qftest::Shaped transmit = compile(cell);
  const auto k = static_cast<size_t>(std::lround(std::log2(std::stod(cell.points))));
  ASSERT_EQ(transmit.model->inputWidth(), k * transmit.model->outputWidth());
  std::mt19937_64 generator(static_cast<uint64_t>(k * 31 + cell.samplesPerSymbol));
  std::vector<double> bits(SYMBOLS * k);
  for (double& bit : bits) bit = static_cast<double>(generator() & 1U);
  const std::vector<std::complex<double>> symbols = blockSymbols(*transmit.model, bits);
  ASSERT_EQ(symbols.size(), SYMBOLS);

  size_t allErrors = 0;
  size_t allCompared = 0;
  for (const double phase : {0.0, 0.9, 2.2, 3.6, 5.1}) {
    SCOPED_TRACE("carrier phase " + std::to_string(phase));
    qftest::Impairments channel;
    channel.samplesPerSymbol = cell.samplesPerSymbol;
    channel.delay = 3.7;
    channel.clockRatio = cell.clockRatio;
    channel.carrier = cell.carrier;
    channel.phase = phase;
    channel.gain = 0.4;
    channel.esn0Db = cell.esn0Db;
    channel.seed = generator();
    const std::vector<std::complex<double>> samples =
        qftest::received(symbols, channel, qftest::samplesFor(SYMBOLS, channel));

    qftest::Shaped receive = compile(cell);
    qfchain::StreamReceiver receiver(*receive.model, receive.shaping);
    EXPECT_TRUE(receiver.differential());
    EXPECT_EQ(receiver.ambiguity(), 0.0);
    std::vector<double> got;
    size_t lockedAt = SIZE_MAX;  // the symbols given before the lock
    std::uniform_int_distribution<size_t> callSize(1, 2500);
    for (size_t at = 0; at < samples.size();) {
      const size_t count = std::min(callSize(generator), samples.size() - at);
      const std::span<const double> values =
          receiver.demodulate(std::span(samples).subspan(at, count));
      got.insert(got.end(), values.begin(), values.end());
      at += count;
      if (!receiver.receiver().locked()) {
        lockedAt = SIZE_MAX;
      } else if (lockedAt == SIZE_MAX) {
        lockedAt = got.size() / k;
      }
    }
    ASSERT_NE(lockedAt, SIZE_MAX) << "never locked to the end";
    EXPECT_LT(lockedAt, 1500U);

    // The bits from the lock on equal the sent ones at the receiver's delay, as they are.
    size_t fewest = SIZE_MAX;
    size_t compared = 0;
    for (long delay = -4; delay <= 12; ++delay) {
      size_t errors = 0;
      size_t bitsCompared = 0;
      for (size_t j = lockedAt; j < got.size() / k; ++j) {
        const long i = static_cast<long>(j) - delay;
        if (i < 0 || static_cast<size_t>(i) >= SYMBOLS) continue;
        for (size_t b = 0; b < k; ++b) {
          errors += got[j * k + b] != bits[static_cast<size_t>(i) * k + b] ? 1U : 0U;
        }
        bitsCompared += k;
      }
      if (bitsCompared > 0 && errors < fewest) {
        fewest = errors;
        compared = bitsCompared;
      }
    }
    ASSERT_GT(compared, 3000U * k);
    if (cell.largestBer == 0.0) {
      EXPECT_EQ(fewest, 0U) << "bit errors in " << compared;
    }
    allErrors += fewest;
    allCompared += compared;
  }
  // Over all the phases, so that a few errors more in one run are not a failure.
  EXPECT_LE(static_cast<double>(allErrors), cell.largestBer * static_cast<double>(allCompared))
      << allErrors << " bit errors in " << allCompared;
}

// Es/N0 high enough that 6000 symbols see no error, but for the moderate cell: Es/N0
// 12 dB, where measured over the five phases it stands at 1.3 times the exact rate.
INSTANTIATE_TEST_SUITE_P(Impairments, DpskStreamTest,
                         testing::Values(DpskCell{"dpsk2", "2", "0", 4, 1e-3, 1.0001, 12.0, 0.0},
                                         DpskCell{"dpsk4", "4", "0", 4, 5e-3, 1.001, 20.0, 0.0},
                                         DpskCell{"dpsk8", "8", "0", 8, 2e-3, 1.0001, 26.0, 0.0},
                                         DpskCell{"dpsk4_offset_an_eighth_turn", "4",
                                                  "0.7853981633974483", 4, 2e-3, 1.0001, 20.0, 0.0},
                                         DpskCell{"dpsk8_offset_turning_the_ring", "8", "0.3", 4,
                                                  1e-3, 1.0001, 26.0, 0.0},
                                         DpskCell{"dpsk4_moderate_snr", "4", "0", 4, 2e-3, 1.0001,
                                                  12.0,
                                                  1.6 * dqpskBer(12.0 - 10.0 * std::log10(2.0))}),
                         cellName);

}  // namespace
