// Uniform 64-bit words, a reproducible stream from a seed: xoshiro256++ seeded through
// splitmix64, in plain integer arithmetic, so a seed gives the same words on every machine.
// The Gaussian noise and the BER link's symbols both draw from it.
#pragma once

#include <cstdint>

namespace qfchannel {

// One step of splitmix64: advances `state` and returns the mixed word, every bit of the state
// moving about half the bits of the word.
inline uint64_t splitmix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

class UniformWords {
 public:
  explicit UniformWords(uint64_t seed) {
    uint64_t mix = seed;
    for (uint64_t& word : state_) word = splitmix64(mix);
  }

  uint64_t next() {
    const uint64_t result = rotateLeft(state_[0] + state_[3], 23) + state_[0];
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
  }

 private:
  static constexpr uint64_t rotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t state_[4];
};

}  // namespace qfchannel
