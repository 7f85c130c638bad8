/*
 * Checks labelDistances against a direct double loop over random labels, on lines and rings of 1
 * to 1024 labels.
 */
#include "link/label_distances.h"

#include <bit>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace qflink {
namespace {

TEST(LabelDistances, CountTheDifferingBitsOfEveryPairAShiftApart) {
  struct Case {
    size_t count;
    uint64_t mask;  // the labels' bits
    bool ring;
  };
  const Case cases[] = {
      {1, 1, true},     {2, 1, false},     {3, 3, true},       {5, 7, false},
      {257, 511, true}, {300, 255, false}, {1024, 1023, true}, {1000, (1ull << 40) - 1, false},
  };
  std::mt19937_64 random(7);
  for (const Case& c : cases) {
    std::vector<uint64_t> labels(c.count);
    for (uint64_t& label : labels) label = random() & c.mask;
    const std::vector<double> distances = labelDistances(labels, c.ring);
    ASSERT_EQ(distances.size(), c.count);
    for (size_t d = 0; d < c.count; ++d) {
      double expected = 0;
      for (size_t i = 0; i < c.count; ++i) {
        // On a line the pairs stop at the end: 5 labels at shift 2 give 3 pairs, where a ring
        // would wrap round and give 5.
        if (!c.ring && i + d >= c.count) break;
        expected += std::popcount(labels[i] ^ labels[(i + d) % c.count]);
      }
      // Exact equality suits these doubles: each expected sum is a whole number, at most 1000 * 40
      // = 40000.
      ASSERT_EQ(distances[d], expected) << c.count << (c.ring ? " ring" : " line") << " d " << d;
    }
  }
}

}  // namespace
}  // namespace qflink
