// The extended binary Golay code (24, 12): 12 bits become 24 with a minimum distance of 8,
// the cyclic (23, 12) code of generator x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1 and an
// overall parity bit. Short enough to decode by trying all 4096 words against the soft
// values, which is the maximum-likelihood decision over white Gaussian noise.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qfsync {

inline constexpr int GOLAY_DATA_BITS = 12;
inline constexpr int GOLAY_CODE_BITS = 24;

// The 24 code bits of the low 12 bits of `data`, bit 23 sent first.
uint32_t golayEncode(uint32_t data);

class GolayDecoder {
 public:
  GolayDecoder();
  // The 12 data bits whose code word correlates best with `soft`: 24 values sent first
  // first, each positive for a 0 bit and negative for a 1 (a BPSK symbol's real part).
  uint32_t decode(std::span<const double, GOLAY_CODE_BITS> soft) const;

 private:
  std::array<uint32_t, 1 << GOLAY_DATA_BITS> words_{};
};

}  // namespace qfsync
