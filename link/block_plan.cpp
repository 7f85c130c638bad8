/*
 * Cuts a point's bit budget into numbered blocks and sums their counts strictly in block order,
 * holding back those that finish early, so that the stopping block does not depend on which
 * finishes first.
 */
#include "link/block_plan.h"

#include <algorithm>
#include <bit>

#include "channel/uniform_words.h"

namespace qflink {
namespace {

// SplitMix64's finaliser: every bit of the input moves about half the output bits.
uint64_t mix(uint64_t x) {
  return qfchannel::splitmix64(x);
}

}  // namespace

BlockPlan::BlockPlan(uint64_t blockSymbols, uint64_t bitsPerSymbol, StopRule rule)
    : blockSymbols_(std::max<uint64_t>(blockSymbols, 1)), rule_(rule) {
  const uint64_t bits = std::max<uint64_t>(bitsPerSymbol, 1);
  // Rounded up from quotient and remainder, as adding to maxBits first could overflow: 10 bits at
  // 4 a symbol make 3 symbols, and blocks of 2 then make 2 blocks, the last of 1.
  maxSymbols_ = rule.maxBits / bits + (rule.maxBits % bits != 0 ? 1 : 0);
  blockLimit_ = maxSymbols_ / blockSymbols_ + (maxSymbols_ % blockSymbols_ != 0 ? 1 : 0);
}

uint64_t BlockPlan::symbolsIn(uint64_t block) const {
  if (block >= blockLimit_) return 0;
  return std::min(blockSymbols_, maxSymbols_ - block * blockSymbols_);
}

void BlockTally::add(uint64_t block, BlockCounts counts) {
  if (done_ || block < summed_ || block >= plan_.blockLimit()) return;
  waiting_[block] = counts;
  // A gap holds the sum back: if block 1 comes first it waits, and the arrival of block 0 takes
  // both.
  for (auto next = waiting_.find(summed_); next != waiting_.end() && !done_;
       next = waiting_.find(summed_)) {
    total_.bits += next->second.bits;
    total_.errors += next->second.errors;
    total_.pairSquares += next->second.pairSquares;
    waiting_.erase(next);
    ++summed_;
    done_ = total_.errors >= plan_.rule().minErrors || total_.bits >= plan_.rule().maxBits ||
            summed_ >= plan_.blockLimit();
  }
  if (done_) waiting_.clear();
}

uint64_t blockSeed(uint64_t seed, double ebN0Db, uint64_t block) {
  return mix(mix(mix(seed) ^ std::bit_cast<uint64_t>(ebN0Db)) ^ block);
}

}  // namespace qflink
