/*
 * Writes known or random symbols through a ShapingSink into a Collected and examines the samples
 * that come out. Single symbols show where each pulse peaks and where the output ends; long random
 * streams show the average power and the occupied band. The band test relies on PowerSpectrum,
 * whose scaling and bin order the last test checks with a pure tone.
 */
#include "shaping/shaping_sink.h"
#include "tests/shaping/collected_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "shaping/pulse_taps.h"
#include "shaping/welch_density.h"

namespace qfshaping {
namespace {

const Pulse RRC{PulseShape::rrc, 0.35, 0.3, 10};

// Random 16-QAM points of average power 1, interleaved, one a symbol.
std::vector<double> qam16(size_t count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<int> level(0, 3);
  std::vector<double> values;
  for (size_t i = 0; i < 2 * count; ++i)
    values.push_back((2 * level(generator) - 3) / std::sqrt(10.0));
  return values;
}

// The index returned counts doubles, not complex samples: with stride 2, first 0 searches the
// in-phase parts and first 1 the quadrature parts. On a tie the earliest wins.
size_t largest(const std::vector<double>& values, size_t first, size_t stride) {
  size_t best = first;
  for (size_t i = first; i < values.size(); i += stride) {
    if (std::abs(values[i]) > std::abs(values[best])) best = i;
  }
  return best;
}

TEST(ShapingSink, EachSymbolsPulsePeaksItsDelayAfterItsFirstSample) {
  for (const Pulse& pulse :
       {RRC, Pulse{PulseShape::rc, 0.5, 0.3, 6}, Pulse{PulseShape::gaussian, 0.35, 0.5, 4}}) {
    for (const int n : {1, 4, 8}) {
      for (const size_t j : {0u, 3u}) {
        Collected out;
        ShapingSink sink(pulse, n, Branches::joint, out);
        std::vector<double> symbols(2 * 5, 0.0);
        symbols[2 * j] = 1.0;
        symbols[2 * j + 1] = -1.0;
        sink.write(symbols);
        // The last symbol's pulse starts at sample 4n and needs the flush to run to its end.
        sink.flush();
        // For the root raised cosine at n = 4 and j = 3 this is 3 x 4 + 20 = 32, found at double
        // 64.
        const size_t peak = j * n + sink.delay();
        EXPECT_EQ(largest(out.values, 0, 2), 2 * peak) << pulseName(pulse.shape) << " n " << n;
        // Exact equality holds only if both parts go through the same arithmetic.
        EXPECT_EQ(out.values[2 * peak + 1], -out.values[2 * peak]);
        // The whole convolution: the last symbol's pulse ends in the output.
        EXPECT_EQ(out.values.size() / 2, 4 * n + pulseTaps(pulse, n).size());
      }
    }
  }
}

TEST(ShapingSink, OffsetQuadratureShapesItsPartHalfASymbolLate) {
  // The block's two samples of symbol j: (I_j, Q_(j-1)), then (I_j, Q_j).
  const int n = 4;
  // Here n counts samples per block sample, so a symbol takes 2n = 8 and the delay is 10 x 8 / 2 =
  // 40.
  Collected out;
  ShapingSink sink(RRC, n, Branches::offsetQuadrature, out);
  EXPECT_EQ(sink.delay(), 10 * 2 * n / 2);
  const std::vector<double> block = {0.0, 0.0,  0.0, 0.0,   // symbol 0: nothing
                                     0.7, 0.0,  0.7, -0.7,  // symbol 1: I 0.7, Q -0.7
                                     0.0, -0.7, 0.0, 0.0};  // symbol 2: nothing
  // One complex sample a call, so the sink must keep its place within a symbol between writes.
  for (size_t i = 0; i < block.size(); i += 2) sink.write(std::span(block).subspan(i, 2));
  sink.flush();
  const size_t symbol = 2 * n;
  // Symbol 1 peaks at sample 8 + 40 = 48 in phase and n = 4 samples later, at 52, in quadrature.
  EXPECT_EQ(largest(out.values, 0, 2), 2 * (1 * symbol + sink.delay()));
  EXPECT_EQ(largest(out.values, 1, 2), 2 * (1 * symbol + n + sink.delay()) + 1);
  EXPECT_NEAR(out.values[2 * (symbol + sink.delay())],
              -out.values[2 * (symbol + n + sink.delay()) + 1], 1e-15);
}

TEST(ShapingSink, KeepsTheConstellationsAveragePower) {
  for (const Branches branches : {Branches::joint, Branches::offsetQuadrature}) {
    for (const Pulse& pulse : {RRC, Pulse{PulseShape::gaussian, 0.35, 0.3, 4}}) {
      Collected out;
      ShapingSink sink(pulse, 8, branches, out);
      // The points do not follow the offset layout of repeated parts, but every value has the same
      // mean power, so the expected average is still 1. The run-in and the unflushed tail are a
      // few symbols among 20000, well inside the tolerance.
      sink.write(qam16(20000, 1));
      double power = 0.0;
      for (const double v : out.values) power += v * v;
      EXPECT_NEAR(power / static_cast<double>(out.values.size() / 2), 1.0, 0.03)
          << pulseName(pulse.shape);
    }
  }
}

TEST(ShapingSink, RootRaisedCosineKeepsItsBand) {
  // Power density beyond 1.25 x (1 + rolloff) / 2 symbol rates, against the peak, in dB.
  const auto stopBand = [](const std::vector<double>& samples, int n, double edge) {
    PowerSpectrum spectrum(1024);
    spectrum.add(samples);
    const std::vector<double> density = spectrum.density();
    const double peak = *std::max_element(density.begin(), density.end());
    double worst = 0.0;
    for (size_t b = 0; b < density.size(); ++b) {
      // Bin 512 is frequency zero, and the result is in cycles a sample; times n it is in symbol
      // rates. With n = 8 the edge of about 0.844 lies some 108 bins from the centre.
      const double cycles = (static_cast<double>(b) - 512.0) / 1024.0;
      if (std::abs(cycles) * n > edge) worst = std::max(worst, density[b]);
    }
    return 10.0 * std::log10(worst / peak);
  };
  const int n = 8;
  const std::vector<double> symbols = qam16(40000, 2);
  const double edge = 1.25 * (1.0 + 0.35) / 2.0;
  Collected shaped;
  ShapingSink sink(RRC, n, Branches::joint, shaped);
  sink.write(symbols);
  EXPECT_LT(stopBand(shaped.values, n, edge), -35.0);
  // The block's hold, for comparison, is only some 13 dB down there.
  std::vector<double> held;
  // Repeating each symbol n times is the rectangular pulse. Its high side lobes show that the
  // measurement can see power beyond the edge, so the low figure above means something.
  for (size_t i = 0; i < symbols.size(); i += 2) {
    for (int r = 0; r < n; ++r) held.insert(held.end(), {symbols[i], symbols[i + 1]});
  }
  EXPECT_GT(stopBand(held, n, edge), -16.0);
}

TEST(PowerSpectrum, AveragesToTheMeanPowerAndFindsATone) {
  PowerSpectrum spectrum(64);
  std::vector<double> tone;
  for (int i = 0; i < 64 * 20; ++i) {
    const std::complex<double> x = 2.0 * std::polar(1.0, 2.0 * M_PI * 0.125 * i);
    tone.insert(tone.end(), {x.real(), x.imag()});
  }
  // 100 doubles are 50 samples, less than one segment of 64, so the first piece must be kept until
  // the second arrives.
  spectrum.add(std::span(tone).first(100));  // in pieces
  spectrum.add(std::span(tone).subspan(100));
  // Segments of 64 overlap by half: (1280 - 64) / 32 + 1 = 39.
  EXPECT_EQ(spectrum.segments(), 39u);
  const std::vector<double> density = spectrum.density();
  double mean = 0.0;
  for (const double d : density) mean += d / 64.0;
  // A tone of amplitude 2 has power 4, and the bins average to it.
  EXPECT_NEAR(mean, 4.0, 1e-9);
  // 0.125 cycles a sample is 8 bins of 64 above the zero frequency at bin 32.
  EXPECT_EQ(std::max_element(density.begin(), density.end()) - density.begin(), 32 + 8);
}

}  // namespace
}  // namespace qfshaping
