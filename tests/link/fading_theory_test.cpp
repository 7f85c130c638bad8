// The bit-error rate under flat fading: the closed forms and published values, the MGF
// averages against the average over the fading's density, the limits in K, and counts
// through the channel's own fading process inside the 99% interval of the theory.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "channel/awgn.h"
#include "channel/fading.h"
#include "link/ber_theory.h"
#include "link/confidence_interval.h"
#include "link/fading_theory.h"
#include "link/link_theory.h"
#include "receiver/demodulator.h"
#include "tests/receiver/model_fixture.h"

namespace qflink {
namespace {

using qfchannel::FadingKind;

const FadingLaw RAYLEIGH{FadingKind::rayleigh, 0.0};

double fromDb(double db) {
  return std::pow(10.0, db / 10.0);
}

std::vector<uint64_t> grayLabels(size_t count) {
  std::vector<uint64_t> labels(count);
  for (size_t i = 0; i < count; ++i) labels[i] = i ^ (i >> 1);
  return labels;
}

TEST(FadingTheory, RayleighMatchesItsPublishedValues) {
  // BPSK: 0.0233 at 10 dB, 0.00248 at 20 dB, 1 / (4 Eb/N0) far up; DBPSK 1 / (2 (1 + Eb/N0)).
  EXPECT_NEAR(rayleighBpskBitErrorRate(fromDb(10)), 0.02327, 5e-6);
  EXPECT_NEAR(rayleighBpskBitErrorRate(fromDb(20)), 0.0024814, 1e-7);
  EXPECT_NEAR(rayleighBpskBitErrorRate(1e5) * 4e5, 1.0, 1e-4);
  EXPECT_DOUBLE_EQ(dbpskBitErrorRate(fromDb(10), RAYLEIGH), 1.0 / 22.0);
  EXPECT_DOUBLE_EQ(dbpskBitErrorRate(2.0, FadingLaw{}), 0.5 * std::exp(-2.0));
  for (double db : {0.0, 10.0, 25.0}) {
    const double ebN0 = fromDb(db);
    const double closed = rayleighBpskBitErrorRate(ebN0);
    // By the MGF: BPSK as a line of two levels, Gray QPSK as a 2 by 2 grid and as a circle.
    EXPECT_NEAR(gridBitErrorRate(grayLabels(2), grayLabels(1), ebN0, RAYLEIGH) / closed, 1, 1e-9);
    EXPECT_NEAR(gridBitErrorRate(grayLabels(2), grayLabels(2), ebN0, RAYLEIGH) / closed, 1, 1e-9);
    const std::vector<uint64_t> ring = {0, 1, 3, 2};
    EXPECT_NEAR(ringBitErrorRate(ring, coherentPhaseSteps(4, 2 * ebN0, RAYLEIGH), 2) / closed, 1,
                1e-9);
    const std::vector<uint64_t> two = {0, 1};
    EXPECT_NEAR(ringBitErrorRate(two, differentialPhaseSteps(2, ebN0, RAYLEIGH), 1) /
                    dbpskBitErrorRate(ebN0, RAYLEIGH),
                1, 1e-9);
  }
}

// The density of the power gain g (unit mean): e^{-g}, or Rician's
// (1 + K) e^{-K - (1 + K) g} I0(2 sqrt(K (1 + K) g)).
double powerDensity(const FadingLaw& law, double g) {
  if (law.kind == FadingKind::rayleigh) return std::exp(-g);
  const double k = law.kFactor;
  const double x = 2 * std::sqrt(k * (1 + k) * g);
  // I0(x) e^{-x}, by its asymptotic series far out, keeps the product finite.
  const double scaledI0 = x < 500 ? std::cyl_bessel_i(0.0, x) * std::exp(-x)
                                  : (1 + 1 / (8 * x)) / std::sqrt(2 * std::numbers::pi * x);
  return (1 + k) * std::exp(-k - (1 + k) * g + x) * scaledI0;
}

// The rate without fading averaged over the density: another road to the MGF's value.
double averagedOverDensity(const FadingLaw& law, const std::function<double(double)>& rate) {
  // A tolerance above the inner integrals' own (1e-13), or the rule would chase their noise.
  return boost::math::quadrature::gauss_kronrod<double, 61>::integrate(
      [&](double g) {
        const double density = powerDensity(law, g);
        return g == 0.0 || density == 0.0 ? 0.0 : rate(g) * density;
      },
      0.0, std::numeric_limits<double>::infinity(), 12, 1e-9);
}

TEST(FadingTheory, MgfAveragesMatchTheAverageOverTheDensity) {
  struct Case {
    const char* name;
    std::function<double(double ebN0, const FadingLaw&)> rate;
    bool phase = false;
  };
  const std::vector<uint64_t> psk8 = grayLabels(8);
  const std::vector<uint64_t> dpsk4 = grayLabels(4);
  const Case cases[] = {
      {"16-QAM",
       [](double e, const FadingLaw& l) {
         return gridBitErrorRate(grayLabels(4), grayLabels(4), e, l);
       }},
      {"64-QAM",
       [](double e, const FadingLaw& l) {
         return gridBitErrorRate(grayLabels(8), grayLabels(8), e, l);
       }},
      {"8-PAM",
       [](double e, const FadingLaw& l) {
         return gridBitErrorRate(grayLabels(8), grayLabels(1), e, l);
       }},
      {"8-PSK",
       [&](double e, const FadingLaw& l) {
         return ringBitErrorRate(psk8, coherentPhaseSteps(8, 3 * e, l), 3);
       },
       true},
      {"4-DPSK",
       [&](double e, const FadingLaw& l) {
         return ringBitErrorRate(dpsk4, differentialPhaseSteps(4, 2 * e, l), 2);
       },
       true},
  };
  for (const FadingLaw law : {RAYLEIGH, FadingLaw{FadingKind::rician, 4.0}}) {
    for (const Case& c : cases) {
      for (double db : {5.0, 15.0, 30.0}) {
        // The phase forms integrate inside the integral: one level of theirs is enough.
        if (c.phase && db != 15.0) continue;
        const double ebN0 = fromDb(db);
        const double byMgf = c.rate(ebN0, law);
        const double byDensity =
            averagedOverDensity(law, [&](double g) { return c.rate(ebN0 * g, FadingLaw{}); });
        EXPECT_NEAR(byMgf / byDensity, 1.0, 1e-6) << c.name << " K " << law.kFactor << " " << db;
      }
    }
  }
}

TEST(FadingTheory, RicianRunsFromRayleighToNoFading) {
  for (double db : {5.0, 12.0}) {
    const double ebN0 = fromDb(db);
    const auto qam = [&](const FadingLaw& law) {
      return gridBitErrorRate(grayLabels(4), grayLabels(4), ebN0, law);
    };
    EXPECT_NEAR(qam({FadingKind::rician, 0.0}) / qam(RAYLEIGH), 1.0, 1e-9);
    EXPECT_NEAR(qam({FadingKind::rician, 1e5}) / qam({}), 1.0, 1e-3);
    EXPECT_LT(qam({FadingKind::rician, 3.0}), qam(RAYLEIGH));
    EXPECT_GT(qam({FadingKind::rician, 3.0}), qam({}));
  }
}

// Bits through the channel's own flat fading (one gain a symbol) and its noise, decided with
// the gain known: the nearest point to r / h; DPSK knows nothing of the gain, its symbols
// turned each by its step and detected from one to the next. Each block
// of symbols draws its own fading seed, as a measurement's blocks of work do, and the errors'
// clustering is taken over the blocks: a deep fade takes several symbols with it.
struct Counted {
  uint64_t errors = 0;
  uint64_t bits = 0;
  uint64_t squares = 0;  // of each block's errors
};

constexpr size_t BLOCK_SYMBOLS = 2000;

Counted countFaded(const qftest::StartedModel& model, const FadingLaw& law, double doppler,
                   double ebN0Db, size_t blocks, uint64_t seed) {
  const bool differential = model.model->params().code(PARAM_MOD_SCHEME) == SCHEME_DPSK;
  qfreceiver::Demodulator demodulator(*model.model);
  const auto bits = static_cast<uint32_t>(demodulator.bitsPerSymbol());
  const double power = qfengine::meanPointPower(model.points);
  const double variance = qfchannel::noiseVariance({qfchannel::NoiseReference::ebn0, ebN0Db}, power,
                                                   1.0, static_cast<double>(bits));
  const double sigma = std::sqrt(variance / 2);
  qfchannel::GaussianSource source(seed);
  std::vector<std::complex<double>> gains(BLOCK_SYMBOLS);
  std::vector<double> noise(2 * BLOCK_SYMBOLS);
  std::vector<uint32_t> sent(BLOCK_SYMBOLS);
  std::vector<double> equalised(2 * BLOCK_SYMBOLS);
  std::vector<uint32_t> decided(BLOCK_SYMBOLS);
  Counted counted;
  for (size_t block = 0; block < blocks; ++block) {
    qfchannel::FadingProcess({law.kind, doppler, law.kFactor}, qfchannel::derivedSeed(seed, block))
        .fill(gains);
    source.fill(noise);
    demodulator.reset();
    std::complex<double> turned = 1.0;  // DPSK: the phase before the first symbol is 0
    for (size_t n = 0; n < BLOCK_SYMBOLS; ++n) {
      sent[n] = static_cast<uint32_t>(source.nextWord() >> (64 - bits));
      turned = differential ? turned * model.points[sent[n]] : model.points[sent[n]];
      const std::complex<double> r =
          gains[n] * turned + sigma * std::complex<double>(noise[2 * n], noise[2 * n + 1]);
      const std::complex<double> y = differential ? r : r / gains[n];
      equalised[2 * n] = y.real();
      equalised[2 * n + 1] = y.imag();
    }
    demodulator.decide(equalised, decided);
    uint64_t errors = 0;
    for (size_t n = 0; n < BLOCK_SYMBOLS; ++n) {
      errors += static_cast<uint64_t>(
          std::popcount(demodulator.label(sent[n]) ^ demodulator.label(decided[n])));
    }
    counted.errors += errors;
    counted.squares += errors * errors;
  }
  counted.bits = blocks * BLOCK_SYMBOLS * bits;
  return counted;
}

TEST(FadingTheory, CountsThroughTheFadingLieInTheTheorysInterval) {
  struct Case {
    qftest::OptionTexts model;
    FadingLaw law;
    double doppler;  // a symbol
    double ebN0Db[3];
  };
  // DPSK's theory holds the gain still over the two symbols of a decision: a slow fade.
  const Case cases[] = {
      {{{"scheme", "psk"}, {"m-ary", "2"}}, RAYLEIGH, 0.05, {5, 10, 15}},
      {{{"scheme", "psk"}, {"m-ary", "4"}}, RAYLEIGH, 0.05, {5, 10, 15}},
      {{{"scheme", "qam"}, {"m-ary", "16"}}, RAYLEIGH, 0.05, {8, 14, 20}},
      {{{"scheme", "psk"}, {"m-ary", "8"}}, RAYLEIGH, 0.05, {8, 14, 20}},
      {{{"scheme", "qam"}, {"m-ary", "16"}}, {FadingKind::rician, 4.0}, 0.05, {6, 10, 14}},
      {{{"scheme", "dpsk"}, {"m-ary", "2"}}, RAYLEIGH, 0.001, {5, 10, 15}},
  };
  uint64_t seed = 100;
  for (const Case& c : cases) {
    const qftest::StartedModel model = qftest::startedModel(c.model);
    qfreceiver::Demodulator demodulator(*model.model);
    std::vector<uint64_t> labels;
    for (uint32_t i = 0; i < model.points.size(); ++i) labels.push_back(demodulator.label(i));
    const LinkTheory theory(model.model->params(), model.points, labels,
                            demodulator.bitsPerSymbol());
    for (const double db : c.ebN0Db) {
      const Counted counted = countFaded(model, c.law, c.doppler, db, 200, ++seed);
      const double expected = theory.at(db, c.law).ber;
      const uint64_t blockBits = counted.bits / 200;
      const Interval interval = errorRateInterval(
          counted.errors, counted.bits, 0.99,
          errorClustering(counted.errors, counted.bits, counted.squares, blockBits));
      EXPECT_GE(counted.errors, 1000u);
      EXPECT_GE(expected, interval.low) << c.model[0].second << c.model[1].second << " " << db;
      EXPECT_LE(expected, interval.high) << c.model[0].second << c.model[1].second << " " << db;
    }
  }
}

}  // namespace
}  // namespace qflink
