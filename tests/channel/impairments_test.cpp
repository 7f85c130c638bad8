// Each impairment against its law: the carrier offset's phase ramp, the phase noise's variance
// growth, the clock's sample count and its interpolation against a signal of sinc pulses, the
// fading's autocorrelation and envelope, the IQ imbalance's image, the taps' impulse response.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <boost/math/distributions/non_central_chi_squared.hpp>

#include "channel/awgn.h"
#include "channel/carrier_offset.h"
#include "channel/clock_offset.h"
#include "channel/exact_math.h"
#include "channel/fading.h"
#include "channel/iq_imbalance.h"
#include "channel/multipath.h"
#include "channel/phase_noise.h"

namespace {

using namespace qfchannel;
using Samples = std::vector<std::complex<double>>;
using std::numbers::pi;

Samples ones(size_t count) {
  return Samples(count, 1.0);
}

TEST(Impairments, SineAndCosineMatchTheLibrarys) {
  for (double turns = -3.0; turns <= 3.0; turns += 0.001953125 * 1.37) {
    // The reference's angle in long double, so that its own rounding does not count.
    const long double angle = 2 * std::numbers::pi_v<long double> * turns;
    const SinCos sc = exactSinCosTurns(turns);
    EXPECT_NEAR(sc.sin, static_cast<double>(std::sin(angle)), 4e-16) << turns;
    EXPECT_NEAR(sc.cos, static_cast<double>(std::cos(angle)), 4e-16) << turns;
  }
  for (double radians = -0.1; radians <= 0.1; radians += 0.0013) {
    const SinCos sc = smallAngleSinCos(radians);
    EXPECT_NEAR(sc.sin, std::sin(radians), 3e-17) << radians;
    EXPECT_NEAR(sc.cos, std::cos(radians), 2e-16) << radians;
  }
}

TEST(Impairments, CarrierOffsetTurnsThePhaseByItsRamp) {
  const CarrierSettings settings{0.0123, 0.4};
  CarrierOffset carrier(settings);
  Samples x = ones(1 << 20);
  carrier.apply(x);
  for (size_t n : {size_t{0}, size_t{1}, size_t{977}, size_t{500000}, (size_t{1} << 20) - 1}) {
    // The ramp in long double turns, wrapped before the angle is taken.
    long double turns = 0.0123L * static_cast<long double>(n);
    turns -= std::floor(turns);
    const double angle = 0.4 + 2 * pi * static_cast<double>(turns);
    EXPECT_NEAR(std::abs(x[n] - std::polar(1.0, angle)), 0.0, 1e-9) << n;
  }
}

TEST(Impairments, PhaseNoiseVarianceGrowsAsTwoPiLinewidthT) {
  const double linewidth = 1e-3;
  PhaseNoise noise({linewidth}, 11);
  Samples x = ones(1 << 21);
  noise.apply(x);
  // The phase unwrapped from the samples, then its steps over each lag.
  std::vector<double> phase(x.size());
  double previous = 0.0;
  for (size_t n = 0; n < x.size(); ++n) {
    double a = std::arg(x[n]);
    a += 2 * pi * std::round((previous - a) / (2 * pi));
    phase[n] = previous = a;
  }
  EXPECT_EQ(phase[0], 0.0);
  for (size_t lag : {1, 10, 100, 1000}) {
    double squares = 0.0;
    size_t count = 0;
    for (size_t n = 0; n + lag < phase.size(); n += lag) {
      const double d = phase[n + lag] - phase[n];
      squares += d * d;
      ++count;
    }
    const double expected = 2 * pi * linewidth * static_cast<double>(lag);
    // The estimate's relative deviation is sqrt(2 / count): 0.1 % to 3 %.
    EXPECT_NEAR(squares / static_cast<double>(count) / expected, 1.0,
                4 * std::sqrt(2.0 / static_cast<double>(count)))
        << lag;
  }
}

TEST(Impairments, PhaseNoiseLevelGivesItsLinewidth) {
  // -80 dBc/Hz at 100 kHz: 2 pi 1e10 1e-8 = 628 Hz.
  EXPECT_NEAR(linewidthOfLevel(-80.0, 1e5), 2 * pi * 100.0, 1e-9);
}

size_t clockOutputs(const ClockSettings& settings, size_t inputs, size_t cut) {
  ClockOffset clock(settings);
  Samples out;
  const Samples x = ones(cut);
  for (size_t done = 0; done < inputs; done += cut) {
    clock.process(std::span(x).first(std::min(cut, inputs - done)), out);
  }
  clock.finish(out);
  return out.size();
}

TEST(Impairments, ClockOffsetGivesItsSampleCountAfterALongRun) {
  struct Case {
    double ppm;
    double delay;
  };
  const size_t inputs = 4'000'000;
  for (const Case c : {Case{50.0, 0.0}, Case{-120.0, 0.3}, Case{3.5, 7.75}, Case{0.0, 2.5}}) {
    // Outputs n with n s - delay <= inputs - 1, s = 1 / (1 + ppm 1e-6).
    const auto expected = static_cast<size_t>(
        std::floor((static_cast<double>(inputs) - 1 + c.delay) * (1 + c.ppm * 1e-6)) + 1);
    EXPECT_EQ(clockOutputs({c.ppm, c.delay}, inputs, 65536), expected) << c.ppm;
    EXPECT_EQ(clockOutputs({c.ppm, c.delay}, inputs, 4093), expected) << c.ppm;
  }
}

// A band-limited signal known at every instant: a sum of sinc pulses of bandwidth B at
// random instants, sinc(2 B (t - t_j)) with a random complex weight each.
struct SincPulses {
  double bandwidth;
  std::vector<double> instants;
  std::vector<std::complex<double>> weights;
  std::complex<double> at(double t) const {
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < instants.size(); ++j) {
      const double u = 2 * bandwidth * (t - instants[j]);
      sum += weights[j] * (u == 0.0 ? 1.0 : std::sin(pi * u) / (pi * u));
    }
    return sum;
  }
};

// The interpolation error's power over the signal's, in dB, in the middle of a run.
double interpolationErrorDb(double bandwidth, const ClockSettings& settings) {
  GaussianSource random(5);
  SincPulses signal{bandwidth, {}, {}};
  const size_t length = 3000;
  for (int j = 0; j < 400; ++j) {
    signal.instants.push_back(500.0 +
                              2000.0 * static_cast<double>(random.nextWord() >> 11) * 0x1p-53);
    std::vector<double> w(2);
    random.fill(w);
    signal.weights.emplace_back(w[0], w[1]);
  }
  Samples x(length);
  for (size_t k = 0; k < length; ++k) x[k] = signal.at(static_cast<double>(k));
  ClockOffset clock(settings);
  Samples y;
  clock.process(x, y);
  clock.finish(y);
  const double step = 1.0 / (1.0 + settings.ppm * 1e-6);
  double error = 0.0;
  double power = 0.0;
  for (size_t n = 800; n < 2200; ++n) {
    const std::complex<double> want = signal.at(static_cast<double>(n) * step - settings.delay);
    error += std::norm(y[n] - want);
    power += std::norm(want);
  }
  return 10 * std::log10(error / power);
}

TEST(Impairments, FractionalDelayMeetsItsStatedAccuracy) {
  for (const ClockSettings settings : {ClockSettings{0.0, 0.37}, ClockSettings{0.0, 5.5},
                                       ClockSettings{200.0, 0.1}, ClockSettings{-1000.0, 1.9}}) {
    // Measured: -60 to -64 dB within 0.25 of the rate, -55.5 to -59.5 dB within 0.4.
    EXPECT_LT(interpolationErrorDb(0.25, settings), -59.0) << settings.delay;
    EXPECT_LT(interpolationErrorDb(0.4, settings), -54.0) << settings.delay;
  }
}

Samples fadingGains(const FadingSettings& settings, uint64_t seed, size_t count) {
  FadingProcess process(settings, seed);
  Samples g(count);
  process.fill(g);
  return g;
}

TEST(Impairments, FadingAutocorrelationIsBesselJ0) {
  const double fd = 0.01;
  const size_t length = 400'000;
  const int seeds = 8;
  std::vector<size_t> lags = {0, 5, 10, 20, 38, 60, 100, 150, 200};
  std::vector<double> r(lags.size(), 0.0);
  std::vector<double> imaginary(lags.size(), 0.0);
  for (int seed = 1; seed <= seeds; ++seed) {
    const Samples g = fadingGains({FadingKind::rayleigh, fd, 0.0}, seed, length);
    for (size_t i = 0; i < lags.size(); ++i) {
      std::complex<double> sum = 0.0;
      for (size_t n = 0; n + lags[i] < length; ++n) sum += g[n + lags[i]] * std::conj(g[n]);
      sum /= static_cast<double>(length - lags[i]) * seeds;
      r[i] += sum.real();
      imaginary[i] += sum.imag();
    }
  }
  for (size_t i = 0; i < lags.size(); ++i) {
    const double expected = std::cyl_bessel_j(0.0, 2 * pi * fd * static_cast<double>(lags[i]));
    EXPECT_NEAR(r[i], expected, 0.04) << lags[i];
    EXPECT_NEAR(imaginary[i], 0.0, 0.04) << lags[i];
  }
}

// P(|h|^2 <= x) for a unit-power Rician gain: 2 (K + 1) |h|^2 is noncentral chi-squared with
// 2 degrees of freedom and noncentrality 2K; K = 0 is Rayleigh, 1 - e^{-x}.
double powerCdf(double k, double x) {
  if (k == 0.0) return 1.0 - std::exp(-x);
  return boost::math::cdf(boost::math::non_central_chi_squared(2.0, 2.0 * k), 2.0 * (k + 1.0) * x);
}

TEST(Impairments, FadingEnvelopeIsRayleighOrRician) {
  struct Case {
    FadingKind kind;
    double k;
  };
  for (const Case c : {Case{FadingKind::rayleigh, 0.0}, Case{FadingKind::rician, 3.0},
                       Case{FadingKind::rician, 10.0}}) {
    const double thresholds[] = {0.05, 0.2, 0.5, 1.0, 1.5, 2.5};
    std::vector<double> below(std::size(thresholds), 0.0);
    double power = 0.0;
    size_t count = 0;
    for (uint64_t seed = 1; seed <= 500; ++seed) {
      // 100 coherence times a seed, every fifth sample.
      const Samples g = fadingGains({c.kind, 0.05, c.k}, seed, 2000);
      for (size_t n = 0; n < g.size(); n += 5) {
        const double p = std::norm(g[n]);
        for (size_t i = 0; i < std::size(thresholds); ++i) below[i] += p <= thresholds[i] ? 1 : 0;
        power += p;
        ++count;
      }
    }
    EXPECT_NEAR(power / static_cast<double>(count), 1.0, 0.02) << c.k;
    for (size_t i = 0; i < std::size(thresholds); ++i) {
      EXPECT_NEAR(below[i] / static_cast<double>(count), powerCdf(c.k, thresholds[i]), 0.005)
          << c.k << " at " << thresholds[i];
    }
  }
}

TEST(Impairments, FadingInterpolationFollowsTheDoppler) {
  EXPECT_EQ(FadingProcess({FadingKind::rayleigh, 0.04, 0.0}, 1).interval(), 1u);
  EXPECT_EQ(FadingProcess({FadingKind::rayleigh, 1e-4, 0.0}, 1).interval(), 625u);
  EXPECT_EQ(FadingProcess({FadingKind::rayleigh, 0.0, 0.0}, 1).interval(), 1024u);
  // Without Doppler the gain holds still.
  const Samples still = fadingGains({FadingKind::rayleigh, 0.0, 0.0}, 3, 1000);
  EXPECT_NEAR(std::abs(still.front() - still.back()), 0.0, 1e-12);
}

TEST(Impairments, IqImbalanceMakesItsImage) {
  struct Case {
    double gainDb;
    double phaseDeg;
  };
  const size_t length = 1024;
  const size_t bin = 64;  // the tone: whole cycles in the run
  for (const Case c : {Case{1.0, 0.0}, Case{0.0, 5.0}, Case{-0.5, -3.0}, Case{3.0, 10.0}}) {
    const IqSettings settings{c.gainDb, c.phaseDeg, 0.0};
    Samples x(length);
    for (size_t n = 0; n < length; ++n) {
      x[n] = std::polar(1.0, 2 * pi * static_cast<double>(bin * n) / length);
    }
    IqImbalance(settings).apply(x);
    std::complex<double> tone = 0.0;
    std::complex<double> image = 0.0;
    for (size_t n = 0; n < length; ++n) {
      const double angle = 2 * pi * static_cast<double>(bin * n) / length;
      tone += x[n] * std::polar(1.0, -angle);
      image += x[n] * std::polar(1.0, angle);
    }
    // mu = (1 + e e^{-ip}) / 2, nu = (1 - e e^{ip}) / 2.
    const double e = std::pow(10.0, c.gainDb / 20.0);
    const double p = c.phaseDeg * pi / 180.0;
    const double expected =
        std::norm(1.0 - e * std::polar(1.0, p)) / std::norm(1.0 + e * std::polar(1.0, -p));
    EXPECT_NEAR(std::norm(image) / std::norm(tone), expected, 1e-12) << c.gainDb;
    EXPECT_NEAR(imageRatio(settings), expected, 1e-12) << c.gainDb;
  }
}

TEST(Impairments, DcOffsetAddsItsLevel) {
  Samples x = ones(4);
  IqImbalance({0.0, 0.0, {0.25, -0.5}}).apply(x);
  for (const std::complex<double>& v : x) EXPECT_EQ(v, std::complex<double>(1.25, -0.5));
}

TEST(Impairments, TapsGiveTheirNormalisedImpulseResponse) {
  MultipathSettings settings;
  settings.taps = {{0, {1.0, 0.0}}, {3, {0.0, 0.5}}, {7, {-0.25, 0.25}}};
  const double scale = 1.0 / std::sqrt(1.0 + 0.25 + 0.125);
  Multipath multipath(settings, 1);
  // An impulse cut across calls: the tail reaches into the second.
  Samples first(5, 0.0);
  first[0] = 1.0;
  Samples second(6, 0.0);
  multipath.apply(first);
  multipath.apply(second);
  Samples y = first;
  y.insert(y.end(), second.begin(), second.end());
  for (size_t n = 0; n < y.size(); ++n) {
    std::complex<double> want = 0.0;
    for (const Tap& tap : settings.taps) want += tap.delay == n ? tap.gain * scale : 0.0;
    EXPECT_NEAR(std::abs(y[n] - want), 0.0, 1e-15) << n;
  }
}

}  // namespace
