// EVM, MER and the SNR estimates against known noise levels over a table of schemes and
// Es/N0, data-aided, decision-directed and by the M2M4 moments.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "channel/awgn.h"
#include "receiver/measures.h"
#include "tests/receiver/model_fixture.h"

namespace {

using qfreceiver::constellationKurtosis;
using qfreceiver::constellationRms;
using qfreceiver::measureSymbols;
using qfreceiver::nearestPoints;
using Points = std::vector<std::complex<double>>;

struct Received {
  Points sent;
  Points values;  // the matched filter's outputs: sent plus the noise's mean over N samples
  double largestNoise = 0.0;
};

// `symbols` random points, each held for N samples of noise at Es/N0 `esN0Db` and averaged:
// the matched filter of the block's rectangular hold.
Received receive(const Points& points, double esN0Db, size_t symbols, int samplesPerSymbol) {
  const double power = constellationRms(points) * constellationRms(points);
  const double variance = qfchannel::noiseVariance({qfchannel::NoiseReference::esn0, esN0Db}, power,
                                                   samplesPerSymbol, 1.0);
  qfchannel::GaussianSource source(21);
  Received r;
  std::vector<double> noise(2 * static_cast<size_t>(samplesPerSymbol));
  for (size_t n = 0; n < symbols; ++n) {
    const std::complex<double> s = points[source.nextWord() % points.size()];
    source.fill(noise);
    std::complex<double> mean = 0.0;
    for (int i = 0; i < samplesPerSymbol; ++i) {
      mean += std::sqrt(variance / 2) * std::complex<double>(noise[2 * i], noise[2 * i + 1]);
    }
    mean /= samplesPerSymbol;
    r.largestNoise = std::max(r.largestNoise, std::abs(mean));
    r.sent.push_back(s);
    r.values.push_back(s + mean);
  }
  return r;
}

struct Scheme {
  const char* scheme;
  const char* m;
  double lowestDecidedEsN0;  // where decisions are still nearly all right
};

const Scheme SCHEMES[] = {
    {"psk", "4", 10.0}, {"psk", "8", 15.0}, {"qam", "16", 17.0}, {"qam", "64", 23.0}};

TEST(Measures, EvmMerAndSnrMatchTheNoiseLevel) {
  for (const Scheme& scheme : SCHEMES) {
    const Points points =
        qftest::startedModel({{"scheme", scheme.scheme}, {"m-ary", scheme.m}}).points;
    const double rms = constellationRms(points);
    for (const double esN0Db : {5.0, 10.0, 20.0, 30.0}) {
      const Received r = receive(points, esN0Db, 40000, 4);
      const std::string label =
          std::string(scheme.scheme) + scheme.m + " at " + std::to_string(esN0Db);
      // The noise after the matched filter is Es / (Es/N0): EVM = 10^{-Es/N0 / 20}.
      const double evm = std::pow(10.0, -esN0Db / 20.0);
      const auto known = measureSymbols(r.values, r.sent, rms);
      EXPECT_NEAR(known.evmRms / evm, 1.0, 0.01) << label;
      EXPECT_NEAR(known.evmPeak, r.largestNoise / rms, 1e-12) << label;
      EXPECT_NEAR(known.merDb, esN0Db, 0.05) << label;
      EXPECT_NEAR(known.snrDb, esN0Db, 0.05) << label;
      EXPECT_NEAR(std::abs(known.gain - 1.0), 0.0, 0.01) << label;
      if (esN0Db >= scheme.lowestDecidedEsN0) {
        const auto decided = measureSymbols(r.values, nearestPoints(r.values, points), rms);
        EXPECT_NEAR(decided.merDb, esN0Db, 0.1) << label;
        EXPECT_NEAR(decided.snrDb, esN0Db, 0.1) << label;
      }
      // M2M4 knows only the constellation's kurtosis. Past 20 dB a QAM estimate is ruled by
      // how far the symbols' own kurtosis strays from the constellation's, not by the noise.
      const double kurtosis = constellationKurtosis(points);
      if (kurtosis < 1.0 + 1e-9 || esN0Db <= 20.0) {
        EXPECT_NEAR(qfreceiver::m2m4(r.values, kurtosis).snrDb, esN0Db, 0.3) << label;
      }
    }
  }
}

TEST(Measures, SixteenQamAtTwentyDbReadsTenPercent) {
  const Points points = qftest::startedModel({{"scheme", "qam"}, {"m-ary", "16"}}).points;
  const Received r = receive(points, 20.0, 20000, 4);
  const auto m =
      measureSymbols(r.values, nearestPoints(r.values, points), constellationRms(points));
  EXPECT_NEAR(qfreceiver::percent(m.evmRms), 10.0, 0.1);
  EXPECT_NEAR(qfreceiver::evmDb(m.evmRms), -20.0, 0.1);
  EXPECT_NEAR(qfreceiver::constellationKurtosis(points), 1.32, 1e-12);
}

TEST(Measures, GainIsTakenOutOfTheSnrButNotTheEvm) {
  const Points points = qftest::startedModel({{"scheme", "psk"}, {"m-ary", "8"}}).points;
  Received r = receive(points, 25.0, 20000, 1);
  const std::complex<double> gain = std::polar(0.5, 0.3);
  for (auto& v : r.values) v *= gain;
  const auto m = measureSymbols(r.values, r.sent, constellationRms(points));
  EXPECT_NEAR(std::abs(m.gain - gain), 0.0, 0.005);
  EXPECT_NEAR(m.snrDb, 25.0, 0.1);
  EXPECT_GT(m.evmRms, 0.5);
}

TEST(Measures, RefusesWhatCannotBeMeasured) {
  const Points one = {1.0};
  EXPECT_THROW(measureSymbols({}, {}, 1.0), std::invalid_argument);
  EXPECT_THROW(measureSymbols(one, Points{1.0, 1.0}, 1.0), std::invalid_argument);
  EXPECT_THROW(measureSymbols(one, one, 0.0), std::invalid_argument);
  EXPECT_THROW(qfreceiver::m2m4({}), std::invalid_argument);
  EXPECT_THROW(qfreceiver::m2m4(one, 2.0), std::invalid_argument);
  const auto perfect = measureSymbols(one, one, 1.0);
  EXPECT_EQ(perfect.evmRms, 0.0);
  EXPECT_EQ(perfect.merDb, INFINITY);
  EXPECT_EQ(perfect.snrDb, INFINITY);
}

}  // namespace
