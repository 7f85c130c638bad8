/*
 * Checks how a run is cut into numbered blocks, how a tally finds the stopping block and how each
 * block gets its seed. BlockPlan turns a StopRule of errors and bits into block sizes, and
 * BlockTally adds up the counts in block order.
 */
#include "link/block_plan.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace qflink {
namespace {

TEST(BlockPlan, CutsTheLastBlockToTheBitsAllowed) {
  // 10 symbols a block of 4 bits each, at most 90 bits: 23 symbols in blocks of 10, 10, 3.
  const BlockPlan plan(10, 4, StopRule{100, 90});
  EXPECT_EQ(plan.blockLimit(), 3u);
  EXPECT_EQ(plan.symbolsIn(0), 10u);
  EXPECT_EQ(plan.symbolsIn(2), 3u);
  EXPECT_EQ(plan.symbolsIn(3), 0u);
}

TEST(BlockTally, SumsInBlockOrderWhateverTheOrderOfArrival) {
  const BlockPlan plan(100, 1, StopRule{10, 1000});
  // Errors a block: the rule is met after blocks 0 to 3 (3 + 0 + 4 + 5 = 12).
  const std::vector<uint64_t> errors = {3, 0, 4, 5, 7, 1, 9, 2, 0, 0};
  std::vector<uint64_t> order(errors.size());
  std::iota(order.begin(), order.end(), 0);
  for (int shuffle = 0; shuffle < 3; ++shuffle) {
    BlockTally tally(plan);
    // Blocks 4 to 9 are added too, some of them before block 0, and must not change the total.
    for (uint64_t block : order) tally.add(block, BlockCounts{100, errors[block]});
    EXPECT_TRUE(tally.done());
    EXPECT_EQ(tally.stopBlock(), 4u);
    EXPECT_EQ(tally.total().bits, 400u);
    EXPECT_EQ(tally.total().errors, 12u);
    std::reverse(order.begin(), order.end());
    std::rotate(order.begin(), order.begin() + 3, order.end());
  }
}

// 500 bits at 2 a symbol are 250 symbols, in blocks of 100, 100 and 50, so the third block ends
// the run.
TEST(BlockTally, StopsAtTheBitLimitWithFewErrors) {
  const BlockPlan plan(100, 2, StopRule{1000, 500});
  BlockTally tally(plan);
  for (uint64_t block = 0; block < plan.blockLimit(); ++block) {
    EXPECT_FALSE(tally.done());
    tally.add(block, BlockCounts{2 * plan.symbolsIn(block), 1});
  }
  EXPECT_TRUE(tally.done());
  EXPECT_EQ(tally.total().bits, 500u);
  EXPECT_EQ(tally.total().errors, 3u);
}

TEST(BlockSeed, DiffersBetweenBlocksPointsAndSeeds) {
  const std::vector<uint64_t> seeds = {blockSeed(1, 5.0, 0), blockSeed(1, 5.0, 1),
                                       blockSeed(1, 5.5, 0), blockSeed(2, 5.0, 0)};
  for (size_t i = 0; i < seeds.size(); ++i) {
    for (size_t j = i + 1; j < seeds.size(); ++j) EXPECT_NE(seeds[i], seeds[j]);
  }
  EXPECT_EQ(blockSeed(1, 5.0, 1), blockSeed(1, 5.0, 1));
}

}  // namespace
}  // namespace qflink
