// How the measurement of one Eb/N0 point is cut into blocks of symbols, each with its own
// seed, and when it stops: after the fewest blocks, taken in their order, whose errors
// reach the minimum or whose bits reach the maximum. The blocks are independent, so the
// counts are the same whichever thread, process or machine runs each block and in whatever
// order they finish.
#pragma once

#include <cstdint>
#include <map>

namespace qflink {

struct BlockCounts {
  uint64_t bits = 0;
  uint64_t errors = 0;
  // The sum over consecutive groups of symbols of the square of their bit errors: how much
  // the errors bunch (pairs over white noise: several bits of one symbol, or DPSK's two
  // steps of one noisy symbol; under fading, the runs of one fading seed each).
  uint64_t pairSquares = 0;
};

struct StopRule {
  uint64_t minErrors = 100;
  uint64_t maxBits = 0;  // the bits measured at most (the last block is cut short to fit)
};

class BlockPlan {
 public:
  // Blocks of `blockSymbols` symbols of `bitsPerSymbol` bits (both at least 1).
  BlockPlan(uint64_t blockSymbols, uint64_t bitsPerSymbol, StopRule rule);

  // The number of blocks that can ever be needed, and the symbols of block `block`.
  uint64_t blockLimit() const { return blockLimit_; }
  uint64_t symbolsIn(uint64_t block) const;
  const StopRule& rule() const { return rule_; }

 private:
  uint64_t blockSymbols_;
  uint64_t maxSymbols_;
  uint64_t blockLimit_;
  StopRule rule_;
};

// Gathers the blocks' counts as they finish, in any order, and sums them in block order up
// to where the rule stops.
class BlockTally {
 public:
  explicit BlockTally(const BlockPlan& plan) : plan_(plan) {}

  // The counts of block `block`; blocks past the stop are ignored.
  void add(uint64_t block, BlockCounts counts);
  // The rule is met by the blocks before stopBlock(); until then stopBlock() is the limit.
  bool done() const { return done_; }
  uint64_t stopBlock() const { return done_ ? summed_ : plan_.blockLimit(); }
  // The sum of the blocks taken so far in order, all of them once done().
  const BlockCounts& total() const { return total_; }

 private:
  const BlockPlan& plan_;
  std::map<uint64_t, BlockCounts> waiting_;  // finished out of order
  uint64_t summed_ = 0;                      // blocks 0 .. summed_ - 1 are in total_
  BlockCounts total_;
  bool done_ = false;
};

// The seed of one block of one point, from the run's seed: a mix of the three, so that
// neighbouring blocks and points draw unrelated streams.
uint64_t blockSeed(uint64_t seed, double ebN0Db, uint64_t block);

}  // namespace qflink
