/*
 * Sends random 16-QAM block samples through a ShapingSink and back through a MatchedFilter, and
 * checks that they return within a small interference bound. blockSamples builds the input,
 * loopback runs both filters in sequence and largestError measures what is left. The last test
 * sets the streaming path, filter then finish, against filterEverySample, which must hold the same
 * values at the positions instantOf names.
 */
#include "shaping/matched_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "shaping/shaping_sink.h"
#include "tests/shaping/collected_sink.h"

namespace qfshaping {
namespace {

// Block samples of random symbols on a 4-level grid per axis (16-QAM of average power 1),
// one a symbol, or as the block writes the offset quadrature: (I_j, Q_(j-1)), (I_j, Q_j).
std::vector<double> blockSamples(size_t symbols, Branches branches, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<int> level(0, 3);
  std::vector<double> values;
  // No symbol precedes the first, so the first offset sample is (I_0, 0).
  double lastQuad = 0.0;
  for (size_t j = 0; j < symbols; ++j) {
    // Levels 0 to 3 become -3, -1, 1 and 3, whose mean square is 5. Both axes together make 10,
    // hence the division by the root of 10 for power 1.
    const double in = (2 * level(generator) - 3) / std::sqrt(10.0);
    const double quad = (2 * level(generator) - 3) / std::sqrt(10.0);
    if (branches == Branches::offsetQuadrature) {
      values.insert(values.end(), {in, lastQuad, in, quad});
    } else {
      values.insert(values.end(), {in, quad});
    }
    lastQuad = quad;
  }
  return values;
}

// Shapes the block samples, then takes them back through the matched filter in pieces.
std::vector<double> loopback(const Pulse& pulse, int n, Branches branches,
                             const std::vector<double>& block, bool flush) {
  Collected shaped;
  ShapingSink sink(pulse, n, branches, shaped);
  sink.write(block);
  // Without the flush the stream ends before the last pulses have run out.
  if (flush) sink.flush();
  MatchedFilter matched(pulse, n, branches);
  std::vector<double> back;
  // 34 doubles are 17 complex samples: pairs stay whole, but 17 is no multiple of the rates used
  // here, so the cuts fall at changing places within a symbol.
  for (size_t i = 0; i < shaped.values.size(); i += 34) {
    matched.filter(
        std::span(shaped.values).subspan(i, std::min<size_t>(34, shaped.values.size() - i)), back);
  }
  // The count is in complex samples: one a symbol when joint, two with offset quadrature.
  matched.finish(block.size() / 2, back);
  EXPECT_EQ(matched.given(), block.size() / 2);
  return back;
}

// Only a's length limits the loop, so b must be at least as long; callers assert equal sizes
// first.
double largestError(const std::vector<double>& a, const std::vector<double>& b, size_t upTo) {
  double worst = 0.0;
  for (size_t i = 0; i < std::min(upTo, a.size()); ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

TEST(MatchedFilter, GivesBackTheBlocksSamplesUpToThePulsesResidualInterference) {
  const double peak = 3 / std::sqrt(10.0);
  struct Case {
    Pulse pulse;
    double bound;  // of the interference, against the largest part
  };
  // The raised cosine is itself zero at the other symbols' centres, so its bound leaves room for
  // rounding only.
  const Case cases[] = {
      {{PulseShape::rrc, 0.35, 0.3, 10}, 0.021},
      {{PulseShape::rrc, 1.0, 0.3, 6}, 0.02},
      {{PulseShape::rc, 0.35, 0.3, 8}, 1e-12},
      {{PulseShape::gaussian, 0.35, 0.5, 4}, 0.06},
  };
  for (const Case& c : cases) {
    for (const Branches branches : {Branches::joint, Branches::offsetQuadrature}) {
      for (const int n : {2, 8}) {
        const std::vector<double> block = blockSamples(200, branches, 3);
        const std::vector<double> back = loopback(c.pulse, n, branches, block, true);
        ASSERT_EQ(back.size(), block.size());
        EXPECT_LE(largestError(back, block, block.size()), c.bound * peak + 1e-12)
            << pulseName(c.pulse.shape) << " n " << n;
      }
    }
  }
}

TEST(MatchedFilter, AStreamWithoutItsTailStillGivesEverySymbol) {
  const Pulse rrc{PulseShape::rrc, 0.35, 0.3, 10};
  const std::vector<double> block = blockSamples(100, Branches::joint, 5);
  // All 100 symbols must still come out. The first 100 - 10 = 90, or 180 doubles, are held to the
  // bound.
  const std::vector<double> back = loopback(rrc, 4, Branches::joint, block, false);
  ASSERT_EQ(back.size(), block.size());
  // All but the last span of symbols, whose pulses were cut, come back as well as before.
  EXPECT_LE(largestError(back, block, 2 * 90), 0.021 * 3 / std::sqrt(10.0));
}

}  // namespace
}  // namespace qfshaping

namespace qfshaping {
namespace {

TEST(MatchedFilter, EverySamplesOutputHoldsTheSymbolInstantsValuesToTheBit) {
  const Pulse pulses[] = {
      {PulseShape::rrc, 0.35, 0.3, 10},
      {PulseShape::rc, 0.5, 0.3, 8},
      {PulseShape::gaussian, 0.35, 0.5, 4},
  };
  for (const Pulse& pulse : pulses) {
    for (const Branches branches : {Branches::joint, Branches::offsetQuadrature}) {
      for (const int n : {2, 5}) {
        const std::vector<double> block = blockSamples(60, branches, 7);
        Collected shaped;
        ShapingSink sink(pulse, n, branches, shaped);
        sink.write(block);
        sink.flush();
        const std::vector<double> instants = loopback(pulse, n, branches, block, true);
        const MatchedFilter matched(pulse, n, branches);
        const std::vector<double> every = matched.filterEverySample(shaped.values);
        ASSERT_EQ(every.size(), shaped.values.size());
        // With offset quadrature a block sample brings one new part: I_j at even g, Q_j at odd g.
        // The other part repeats a neighbouring instant's value, so only the new one is compared.
        // For g = 3, sample (I_1, Q_1), that is the quadrature.
        const bool offset = branches == Branches::offsetQuadrature;
        for (size_t g = 0; g < block.size() / 2; ++g) {
          const uint64_t at = matched.instantOf(g);
          // With the tail every instant lies inside the stream.
          ASSERT_LT(2 * at + 1, every.size()) << g;
          if (!offset || g % 2 == 0) {
            EXPECT_EQ(every[2 * at], instants[2 * g]) << g;
          }
          if (!offset || g % 2 == 1) {
            EXPECT_EQ(every[2 * at + 1], instants[2 * g + 1]) << g;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qfshaping
