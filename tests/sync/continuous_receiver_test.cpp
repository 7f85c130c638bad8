#include "sync/continuous_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/sync/synthetic_signal.h"

namespace qfsync {
namespace {

double q(double x) {
  return 0.5 * std::erfc(x / std::numbers::sqrt2);
}

// Gray-labelled BER over white Gaussian noise: QPSK, and square 16-QAM exactly.
double theoryBer(int points, double ebn0Db) {
  const double ebn0 = std::pow(10.0, ebn0Db / 10.0);
  if (points == 4) return q(std::sqrt(2.0 * ebn0));
  const double a = std::sqrt(4.0 * ebn0 / 5.0);  // Es / (5 N0) with Es = 4 Eb
  return (3.0 * q(a) + 2.0 * q(3.0 * a) - q(5.0 * a)) / 4.0;
}

struct StreamCell {
  const char* name;
  int points;
  int samplesPerSymbol;
  double carrier;
  double clockRatio;
  double ebn0Db;
};

std::string cellName(const testing::TestParamInfo<StreamCell>& cell) {
  return cell.param.name;
}

Constellation alphabetOf(const StreamCell& cell) {
  return cell.points == 4 ? psk(4) : squareQam(cell.points);
}

ContinuousReceiverSettings settingsOf(const StreamCell& cell) {
  ContinuousReceiverSettings settings;
  settings.samplesPerSymbol = cell.samplesPerSymbol;
  return settings;
}

struct Outcome {
  double ber = 1.0;     // from `settle` on
  size_t lockedAt = 0;  // the symbols given before the lock that held to the end
  bool lockedOnce = false;
  // The bit errors of each sent symbol at the best alignment and rotation (-1 for one not
  // compared), and the symbols given before each sent one's decision.
  std::vector<int> errors;
  long delay = 0;
};

// Sends random symbols through the impairments, receives them in calls of `call` samples
// and finds the alignment and the rotation that fit best; the bit error rate from the first
// `settle` symbols on.
Outcome runStream(const StreamCell& cell, const Constellation& alphabet, size_t count,
                  size_t settle, ContinuousReceiver& receiver, uint64_t seed = 0,
                  size_t call = 997) {
  std::mt19937_64 generator(static_cast<uint64_t>(cell.points * 100 + cell.samplesPerSymbol) +
                            static_cast<uint64_t>(cell.carrier * 1e5) + 7919 * seed);
  std::uniform_int_distribution<size_t> pick(0, alphabet.points().size() - 1);
  std::vector<size_t> sent(count);
  std::vector<std::complex<double>> symbols(count);
  for (size_t i = 0; i < count; ++i) {
    sent[i] = pick(generator);
    symbols[i] = alphabet.points()[sent[i]];
  }
  qftest::Impairments channel =
      qftest::randomImpairments(generator, cell.samplesPerSymbol, cell.carrier, cell.clockRatio,
                                cell.ebn0Db + 10.0 * std::log10(alphabet.bitsPerSymbol()), 10.0);
  channel.symbolPower = alphabet.meanPower();
  const std::vector<std::complex<double>> samples =
      qftest::received(symbols, channel, qftest::samplesFor(count, channel));

  std::vector<std::complex<double>> values;
  std::vector<uint32_t> decided;
  Outcome outcome;
  bool wasLocked = false;
  for (size_t at = 0; at < samples.size(); at += call) {
    const size_t before = decided.size();
    receiver.receive(std::span(samples).subspan(at, std::min(call, samples.size() - at)), values,
                     decided);
    if (!receiver.locked()) {
      wasLocked = false;
    } else if (!wasLocked) {
      outcome.lockedAt = before;
      outcome.lockedOnce = true;
      wasLocked = true;
    }
  }
  // The rotation and delay that match best; then each symbol's bit errors.
  const std::span<const std::complex<double>> points = alphabet.points();
  const int turns = static_cast<int>(std::lround(2.0 * std::numbers::pi / alphabet.ambiguity()));
  const auto errorsAt = [&](long delay, std::complex<double> rotation, size_t i) {
    const long j = static_cast<long>(i) + delay;
    if (j < 0 || static_cast<size_t>(j) >= decided.size()) return -1;
    const size_t back = alphabet.nearest(points[decided[static_cast<size_t>(j)]] * rotation);
    return std::popcount(alphabet.label(back) ^ alphabet.label(sent[i]));
  };
  size_t fewest = SIZE_MAX;
  std::complex<double> best{1.0, 0.0};
  for (long delay = -4; delay <= 12; ++delay) {
    for (int turn = 0; turn < turns; ++turn) {
      const std::complex<double> rotation = std::polar(1.0, turn * alphabet.ambiguity());
      size_t errors = 0;
      size_t bits = 0;
      for (size_t i = settle; i + 20 < count; ++i) {
        const int here = errorsAt(delay, rotation, i);
        if (here < 0) continue;
        errors += static_cast<size_t>(here);
        bits += static_cast<size_t>(alphabet.bitsPerSymbol());
      }
      if (bits > 0 && errors < fewest) {
        fewest = errors;
        outcome.ber = static_cast<double>(errors) / static_cast<double>(bits);
        outcome.delay = delay;
        best = rotation;
      }
    }
  }
  outcome.errors.resize(count);
  for (size_t i = 0; i < count; ++i) outcome.errors[i] = errorsAt(outcome.delay, best, i);
  return outcome;
}

// The bit errors and bits of the sent symbols whose decisions were given from `first`
// (counted as the receiver gives them) for `length` symbols.
std::pair<size_t, size_t> errorsFrom(const Outcome& outcome, const Constellation& alphabet,
                                     size_t first, size_t length) {
  size_t errors = 0;
  size_t bits = 0;
  for (size_t given = first; given < first + length; ++given) {
    const long i = static_cast<long>(given) - outcome.delay;
    if (i < 0 || static_cast<size_t>(i) >= outcome.errors.size()) continue;
    const int here = outcome.errors[static_cast<size_t>(i)];
    if (here < 0) continue;
    errors += static_cast<size_t>(here);
    bits += static_cast<size_t>(alphabet.bitsPerSymbol());
  }
  return {errors, bits};
}

class ContinuousGridTest : public testing::TestWithParam<StreamCell> {};

// Locks within the first thousand symbols or so and then decides about as well as theory
// allows, whatever the gain, phase, carrier and clock.
TEST_P(ContinuousGridTest, LocksAndDecidesNearTheory) {
  const StreamCell& cell = GetParam();
  const Constellation alphabet = alphabetOf(cell);
  const ContinuousReceiverSettings settings = settingsOf(cell);
  ContinuousReceiver receiver(settings, alphabet);
  const Outcome outcome = runStream(cell, alphabet, 60000, 2000, receiver);
  EXPECT_TRUE(receiver.locked());
  EXPECT_LT(outcome.lockedAt, 1500u);
  // No worse than theory half a dB lower.
  EXPECT_LT(outcome.ber, theoryBer(cell.points, cell.ebn0Db - 0.5));
  EXPECT_NEAR(receiver.carrierOffset(), cell.carrier, 2e-4);
  EXPECT_NEAR(receiver.symbolPeriod() / (cell.samplesPerSymbol * cell.clockRatio), 1.0, 5e-4);
}

INSTANTIATE_TEST_SUITE_P(Impairments, ContinuousGridTest,
                         testing::Values(StreamCell{"qpsk4_clean", 4, 4, 0.0, 1.0, 6.0},
                                         StreamCell{"qpsk4_far", 4, 4, 1e-2, 1.001, 6.0},
                                         StreamCell{"qpsk8_mid", 4, 8, 5e-3, 1.0001, 6.0},
                                         StreamCell{"qpsk8_far", 4, 8, 1e-2, 1.001, 6.0},
                                         StreamCell{"qam16_4_mid", 16, 4, 1e-3, 1.0001, 10.0},
                                         StreamCell{"qam16_8_far", 16, 8, 1e-2, 1.001, 10.0}),
                         cellName);

class LockFlagTest : public testing::TestWithParam<StreamCell> {};

// The flag comes up within 500 symbols through carrier and clock offsets, and only once the
// loops have settled: the bits of the first 1000 symbols after it are in error no more
// often than those of the steady state, beyond the count's chance.
TEST_P(LockFlagTest, ComesUpWithin500SymbolsOnceTheLoopsHaveSettled) {
  const StreamCell& cell = GetParam();
  const Constellation alphabet = alphabetOf(cell);
  const ContinuousReceiverSettings settings = settingsOf(cell);
  size_t earlyErrors = 0;
  size_t earlyBits = 0;
  size_t steadyErrors = 0;
  size_t steadyBits = 0;
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    ContinuousReceiver receiver(settings, alphabet);
    // Calls of a symbol, so that the flag is seen when it comes up.
    const Outcome outcome = runStream(cell, alphabet, 12000, 0, receiver, seed,
                                      static_cast<size_t>(cell.samplesPerSymbol));
    ASSERT_TRUE(outcome.lockedOnce) << "seed " << seed;
    EXPECT_LE(outcome.lockedAt, 500u) << "seed " << seed;
    const auto [early, bits] = errorsFrom(outcome, alphabet, outcome.lockedAt, 1000);
    earlyErrors += early;
    earlyBits += bits;
    const auto [steady, steadyCount] = errorsFrom(outcome, alphabet, 6000, 6000);
    steadyErrors += steady;
    steadyBits += steadyCount;
  }
  ASSERT_GT(steadyErrors, 50u);
  const double expected = static_cast<double>(steadyErrors) / static_cast<double>(steadyBits) *
                          static_cast<double>(earlyBits);
  EXPECT_LT(static_cast<double>(earlyErrors), expected + 3.5 * std::sqrt(expected))
      << earlyErrors << " errors in " << earlyBits << " bits after the lock, " << steadyErrors
      << " in " << steadyBits << " steady";
}

INSTANTIATE_TEST_SUITE_P(Impairments, LockFlagTest,
                         testing::Values(StreamCell{"qpsk4_far", 4, 4, 1e-2, 1.001, 7.0},
                                         StreamCell{"qpsk8_mid", 4, 8, 5e-3, 1.0001, 7.0},
                                         StreamCell{"qam16_4_far", 16, 4, 1e-2, 1.001, 10.0},
                                         StreamCell{"qam16_8_mid", 16, 8, 5e-3, 1.0001, 10.0}),
                         cellName);

class SlipTest : public testing::TestWithParam<StreamCell> {};

// Once locked, the decisions keep their alignment and rotation: no window of 1000 symbols
// loses them (a slip would put most of its symbols in error), and the lock holds.
TEST_P(SlipTest, NoSlipOverALongStream) {
  const StreamCell& cell = GetParam();
  const Constellation alphabet = alphabetOf(cell);
  const ContinuousReceiverSettings settings = settingsOf(cell);
  ContinuousReceiver receiver(settings, alphabet);
  const size_t count = 100000;
  const Outcome outcome = runStream(cell, alphabet, count, 0, receiver, 1, 8192);
  ASSERT_TRUE(outcome.lockedOnce);
  EXPECT_TRUE(receiver.locked());
  EXPECT_LE(outcome.lockedAt, 1000u);
  for (size_t first = 1000; first + 1000 < count; first += 1000) {
    const auto [errors, bits] = errorsFrom(outcome, alphabet, first, 1000);
    EXPECT_LT(static_cast<double>(errors), 0.1 * static_cast<double>(bits))
        << "the window from symbol " << first;
  }
}

INSTANTIATE_TEST_SUITE_P(Impairments, SlipTest,
                         testing::Values(StreamCell{"qpsk4_far", 4, 4, 1e-2, 1.001, 6.0},
                                         StreamCell{"qam16_8_mid", 16, 8, 5e-3, 1.0001, 8.0}),
                         cellName);

// However the stream is cut into calls, the same symbols come out.
TEST(ContinuousReceiverTest, CallSizesDoNotChangeTheSymbols) {
  const Constellation qpsk = psk(4);
  std::mt19937_64 generator(3);
  std::vector<std::complex<double>> symbols(3000);
  for (std::complex<double>& symbol : symbols) symbol = qpsk.points()[generator() % 4];
  qftest::Impairments channel;
  channel.carrier = 3e-3;
  channel.clockRatio = 1.0002;
  channel.esn0Db = 12.0;
  channel.gain = 30.0;  // far from 1, so that the input is rescaled along the way
  const std::vector<std::complex<double>> samples =
      qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel));
  ContinuousReceiver whole(ContinuousReceiverSettings{}, qpsk);
  std::vector<std::complex<double>> once;
  std::vector<uint32_t> onceDecided;
  whole.receive(samples, once, onceDecided);
  ContinuousReceiver pieces(ContinuousReceiverSettings{}, qpsk);
  std::vector<std::complex<double>> cut;
  std::vector<uint32_t> cutDecided;
  std::uniform_int_distribution<size_t> size(1, 50);
  for (size_t at = 0; at < samples.size();) {
    const size_t count = std::min(size(generator), samples.size() - at);
    pieces.receive(std::span(samples).subspan(at, count), cut, cutDecided);
    at += count;
  }
  // The same stream as interleaved pairs gives the same symbols too.
  std::vector<double> interleaved;
  for (const std::complex<double>& sample : samples) {
    interleaved.insert(interleaved.end(), {sample.real(), sample.imag()});
  }
  ContinuousReceiver paired(ContinuousReceiverSettings{}, qpsk);
  std::vector<std::complex<double>> fromPairs;
  std::vector<uint32_t> pairsDecided;
  paired.receive(std::span<const double>(interleaved), fromPairs, pairsDecided);
  EXPECT_EQ(fromPairs, once);
  EXPECT_THROW(
      paired.receive(std::span<const double>(interleaved).first(3), fromPairs, pairsDecided),
      std::invalid_argument);
  ASSERT_GT(once.size(), 2900u);
  EXPECT_TRUE(whole.locked());
  EXPECT_EQ(cut, once);
  EXPECT_EQ(cutDecided, onceDecided);
  EXPECT_EQ(pieces.symbolsGiven(), once.size());
}

// A signal that starts after a long quiet stretch is acquired within some hundreds of
// symbols, not after the long search blocks and running means of the quiet have worn off:
// the search and the means begin again when the input's power jumps. (The first instant,
// estimated on the noise, leaves the timing loop more to pull in than at a stream's start.)
TEST(ContinuousReceiverTest, ASignalAfterQuietIsAcquiredAfreshWhenItStarts) {
  const Constellation qam = squareQam(16);
  std::mt19937_64 generator(6);
  std::vector<std::complex<double>> symbols(4000);
  for (std::complex<double>& symbol : symbols) symbol = qam.points()[generator() % 16];
  qftest::Impairments channel;
  channel.delay = 40000.0;  // 10,000 symbols of noise alone, 30 dB below the signal
  channel.carrier = 3e-3;
  channel.clockRatio = 1.0001;
  channel.esn0Db = 30.0;
  channel.gain = 0.1;
  const std::vector<std::complex<double>> samples =
      qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel));
  ContinuousReceiver receiver(ContinuousReceiverSettings{}, qam);
  std::vector<std::complex<double>> values;
  std::vector<uint32_t> decided;
  size_t lockedAt = 0;
  for (size_t at = 0; at < samples.size() && lockedAt == 0; at += 4) {
    receiver.receive(std::span(samples).subspan(at, std::min<size_t>(4, samples.size() - at)),
                     values, decided);
    if (receiver.locked()) lockedAt = decided.size();
  }
  ASSERT_GT(lockedAt, 10000u);
  EXPECT_LT(lockedAt, 10000u + 800u);
}

// A sample that is not a number counts as silence; the lock holds through it.
TEST(ContinuousReceiverTest, SamplesThatAreNotNumbersCountAsSilence) {
  const Constellation qpsk = psk(4);
  std::mt19937_64 generator(4);
  std::vector<std::complex<double>> symbols(4000);
  for (std::complex<double>& symbol : symbols) symbol = qpsk.points()[generator() % 4];
  qftest::Impairments channel;
  channel.esn0Db = 15.0;
  std::vector<std::complex<double>> samples =
      qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel));
  samples[8000] = {std::nan(""), 0.0};
  samples[8001] = {0.0, -std::numeric_limits<double>::infinity()};
  ContinuousReceiver receiver(ContinuousReceiverSettings{}, qpsk);
  std::vector<std::complex<double>> values;
  std::vector<uint32_t> decided;
  receiver.receive(samples, values, decided);
  EXPECT_TRUE(receiver.locked());
  EXPECT_TRUE(std::isfinite(receiver.gain()));
  EXPECT_TRUE(std::isfinite(values.back().real()));
}

// Front ends keep receivers in their own objects and move them there.
static_assert(std::is_nothrow_move_constructible_v<ContinuousReceiver>);
static_assert(std::is_move_assignable_v<ContinuousReceiver>);

TEST(ContinuousReceiverTest, RefusesWhatItCannotReceive) {
  ContinuousReceiverSettings settings;
  settings.timingBandwidth = 0.0;
  EXPECT_THROW(ContinuousReceiver(settings, psk(4)), std::invalid_argument);
  settings = ContinuousReceiverSettings{};
  settings.pulse.shape = qfshaping::PulseShape::rect;
  EXPECT_THROW(ContinuousReceiver(settings, psk(4)), std::invalid_argument);
  // No turn maps these points onto themselves: nothing blind can find their carrier.
  const Constellation lopsided({{1.0, 0.0}, {0.0, 2.0}}, {0, 1}, 1);
  EXPECT_THROW(ContinuousReceiver(ContinuousReceiverSettings{}, lopsided), std::invalid_argument);
}

}  // namespace
}  // namespace qfsync
