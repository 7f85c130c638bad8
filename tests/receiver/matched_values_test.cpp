// The matched filter of the block's hold at every sample against the symbols' values the
// decisions are made on: the same means, at the symbol instants, to the bit.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

#include "receiver/demodulator.h"
#include "tests/receiver/model_fixture.h"

namespace {

// Feeds the same random samples to symbolValues, which gives one value per symbol, and to
// filterEverySample, which gives one per sample, then looks the first up in the second. The
// samples need not resemble a signal, since both are plain averages.
TEST(MatchedValues, EverySamplesMeanHoldsTheSymbolsValuesAtTheirInstants) {
  const qftest::OptionTexts models[] = {
      {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}},
      {{"scheme", "psk"}, {"m-ary", "8"}},
      {{"scheme", "dpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}},
      {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}},
      {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "1"}},
  };
  std::mt19937_64 random(11);
  std::normal_distribution<double> value;
  for (const qftest::OptionTexts& options : models) {
    const qftest::StartedModel started = qftest::startedModel(options);
    const qfreceiver::Demodulator demodulator(*started.model);
    const size_t symbols = 40;
    std::vector<double> samples(2 * symbols * demodulator.samplesPerSymbol());
    for (double& v : samples) v = value(random);
    std::vector<std::complex<double>> values(symbols);
    demodulator.symbolValues(samples, values);
    std::vector<double> every(samples.size());
    demodulator.filterEverySample(samples, every);
    // OQPSK's quadrature part is read half a period after the in-phase part, rounded down to whole
    // samples: 3 / 2 = 1 for three samples a symbol, and 0 for one. The other schemes read both
    // parts at the same instant.
    const size_t quadratureLag =
        demodulator.quadratureReachesNextPeriod() ? demodulator.samplesPerSymbol() / 2 : 0;
    for (size_t j = 0; j < symbols; ++j) {
      const size_t at = demodulator.instantOf(j);
      EXPECT_EQ(every[2 * at], values[j].real()) << options[0].second << " symbol " << j;
      // OQPSK's last quadrature part lies past the samples.
      if (2 * (at + quadratureLag) + 1 < every.size()) {
        EXPECT_EQ(every[2 * (at + quadratureLag) + 1], values[j].imag())
            << options[0].second << " symbol " << j;
      }
    }
  }
}

// With four samples a symbol, each output is the sum of the last four samples over 4, with zeros
// standing before the start: 1 / 4 = 0.25, then 2 / 4 = 0.5, until the fourth sample gives the
// full 1. These fractions are exact in binary, so plain equality holds. The input is six samples,
// which is not a whole number of symbols.
TEST(MatchedValues, AHeldValueRisesOverAPeriodFromTheZerosBeforeTheStream) {
  const qftest::StartedModel started =
      qftest::startedModel({{"scheme", "qam"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}});
  const qfreceiver::Demodulator demodulator(*started.model);
  const std::vector<double> held = {1, -2, 1, -2, 1, -2, 1, -2, 1, -2, 1, -2};
  std::vector<double> every(held.size());
  demodulator.filterEverySample(held, every);
  const std::vector<double> expected = {0.25, -0.5, 0.5, -1, 0.75, -1.5, 1, -2, 1, -2, 1, -2};
  EXPECT_EQ(every, expected);
}

}  // namespace
