#include "sync/golay_code.h"

#include <bit>
#include <cstddef>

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
  // A word's score is the sum of the values less twice those under its 1 bits. The sums
  // under each byte's bits are tabled once, so that a word costs three look-ups.
  std::array<std::array<double, 256>, 3> under{};
  double total = 0.0;
  for (size_t part = 0; part < 3; ++part) {
    for (uint32_t byte = 1; byte < 256; ++byte) {
      const int lowest = std::countr_zero(byte);
      // Bit b of the word (b from 0, the last sent) is soft value 23 - b.
      const size_t index = GOLAY_CODE_BITS - 1 - (8 * part + static_cast<size_t>(lowest));
      under[part][byte] = under[part][byte & (byte - 1)] + soft[index];
    }
  }
  for (double value : soft) total += value;
  uint32_t best = 0;
  double bestScore = -1e300;
  for (uint32_t data = 0; data < words_.size(); ++data) {
    const uint32_t word = words_[data];
    const double score =
        total - 2.0 * (under[0][word & 0xFF] + under[1][(word >> 8) & 0xFF] + under[2][word >> 16]);
    if (score > bestScore) {
      bestScore = score;
      best = data;
    }
  }
  return best;
}

}  // namespace qfsync
