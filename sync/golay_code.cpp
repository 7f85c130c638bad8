#include "sync/golay_code.h"

#include <bit>

namespace qfsync {
namespace {

constexpr uint32_t GENERATOR = 0xC75;  // x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1

}  // namespace

uint32_t golayEncode(uint32_t data) {
  uint32_t word = 0;  // data(x) g(x) over GF(2): 23 bits
  for (int i = 0; i < GOLAY_DATA_BITS; ++i) {
    if ((data >> i) & 1U) word ^= GENERATOR << i;
  }
  return (word << 1) | (static_cast<uint32_t>(std::popcount(word)) & 1U);
}

GolayDecoder::GolayDecoder() {
  for (uint32_t data = 0; data < words_.size(); ++data) words_[data] = golayEncode(data);
}

uint32_t GolayDecoder::decode(std::span<const double, GOLAY_CODE_BITS> soft) const {
  uint32_t best = 0;
  double bestScore = -1e300;
  for (uint32_t data = 0; data < words_.size(); ++data) {
    const uint32_t word = words_[data];
    double score = 0.0;
    for (int i = 0; i < GOLAY_CODE_BITS; ++i) {
      const double value = soft[static_cast<size_t>(i)];
      score += ((word >> (GOLAY_CODE_BITS - 1 - i)) & 1U) ? -value : value;
    }
    if (score > bestScore) {
      bestScore = score;
      best = data;
    }
  }
  return best;
}

}  // namespace qfsync
