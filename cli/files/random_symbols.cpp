#include "cli/files/random_symbols.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "cli/files/partial_frame.h"
#include "engine/value_copy.h"

namespace qfcli {

uint64_t uniformBelow(std::mt19937_64& generator, uint64_t bound) {
  if (bound == 0) return 0;  // no range to draw from; never divide by zero
  // 2^64 mod bound, in 64-bit arithmetic; rejecting the outputs below it leaves a number of
  // outputs that is a multiple of bound.
  const uint64_t rejected = (0 - bound) % bound;
  uint64_t x = generator();
  while (x < rejected) x = generator();
  return x % bound;
}

namespace {

constexpr size_t OUTPUT_BLOCK = 64;
// Values drawn at once for frames smaller than this: 32 KiB, within the first-level cache.
constexpr size_t BULK_VALUES = 4096;

// The exact double of an integer below 2^52, formed from its bits: the vector units of the
// common processors have no conversion from 64-bit integers.
double exactDouble(uint64_t value) {
  constexpr uint64_t TWO_52_BITS = 0x4330000000000000;  // 2^52 as a double
  return std::bit_cast<double>(value | TWO_52_BITS) - 4503599627370496.0;
}

// The four doubles of each group of four bits, lowest bit first.
struct BitQuad {
  double values[4];
};

constexpr std::array<BitQuad, 16> BIT_QUADS = [] {
  std::array<BitQuad, 16> quads{};
  for (int group = 0; group < 16; ++group) {
    for (int bit = 0; bit < 4; ++bit) quads[group].values[bit] = (group >> bit) & 1;
  }
  return quads;
}();

// Writes the values of `count` outputs, `perOutput` of k bits from each, lowest first.
void spreadValues(const uint64_t* outputs, size_t count, int k, int perOutput, double* out) {
  if (k == 1) {
    // Bits four at a time, as 32-byte copies.
    for (size_t o = 0; o < count; ++o) {
      uint64_t x = outputs[o];
      for (int group = 0; group < 16; ++group, out += 4, x >>= 4) {
        std::memcpy(out, BIT_QUADS[x & 15].values, sizeof(BitQuad));
      }
    }
    return;
  }
  const uint64_t mask = (uint64_t{1} << k) - 1;
  for (size_t o = 0; o < count; ++o, out += perOutput) {
    for (int i = 0; i < perOutput; ++i) out[i] = exactDouble((outputs[o] >> (k * i)) & mask);
  }
}

}  // namespace

UniformValues::UniformValues(uint64_t bound, uint64_t seed)
    : bound_(bound), rejected_(bound > 1 ? (0 - bound) % bound : 0), generator_(seed) {
  // Up to 2^32, so that every value converts exactly by exactDouble.
  if (bound > 1 && bound <= (uint64_t{1} << 32) && std::has_single_bit(bound)) {
    bitsPerValue_ = std::countr_zero(bound);
    valuesPerOutput_ = 64 / bitsPerValue_;
  }
}

void UniformValues::fill(std::span<double> values) {
  double* out = values.data();
  double* const end = out + values.size();
  if (bound_ <= 1) {
    for (; out < end; ++out) *out = 0.0;
    return;
  }
  if (bitsPerValue_ == 0) {
    // Computed once above; the loop is uniformBelow's.
    for (; out < end; ++out) {
      uint64_t x = generator_();
      while (x < rejected_) x = generator_();
      *out = static_cast<double>(x % bound_);
    }
    return;
  }
  const uint64_t mask = bound_ - 1;
  const int k = bitsPerValue_;
  // The values left over from the previous call's last output come first.
  for (; out < end && pendingCount_ > 0; ++out, --pendingCount_) {
    *out = static_cast<double>(pending_ & mask);
    pending_ >>= k;
  }
  // Whole outputs: a block of them drawn first, then spread out in one loop the compiler
  // can vectorise.
  const int perOutput = valuesPerOutput_;
  uint64_t outputs[OUTPUT_BLOCK];
  for (;;) {
    const size_t whole = static_cast<size_t>(end - out) / static_cast<size_t>(perOutput);
    const size_t drawn = whole < OUTPUT_BLOCK ? whole : OUTPUT_BLOCK;
    if (drawn == 0) break;
    for (size_t i = 0; i < drawn; ++i) outputs[i] = generator_();
    spreadValues(outputs, drawn, k, perOutput, out);
    out += drawn * static_cast<size_t>(perOutput);
  }
  if (out == end) return;
  pending_ = generator_();
  pendingCount_ = perOutput;
  for (; out < end; ++out, --pendingCount_) {
    *out = static_cast<double>(pending_ & mask);
    pending_ >>= k;
  }
}

RandomSymbolSource::RandomSymbolSource(const qfengine::SymbolAlphabet& alphabet, uint64_t count,
                                       uint64_t seed)
    : total_(count * static_cast<uint64_t>(alphabet.valuesPerSymbol)),
      values_(alphabet.bitInput ? 2 : alphabet.tableSize, seed) {}

bool RandomSymbolSource::readFrame(std::span<double> frame) {
  const uint64_t left = total_ - produced_;
  if (left == 0) return false;
  if (frame.size() > left) throw PartialFrameError(left, frame.size());
  produced_ += frame.size();
  // The values already drawn are the stream's next ones.
  const size_t ready = std::min(drawn_.size() - nextDrawn_, frame.size());
  qfengine::copyValues(std::span<const double>(drawn_.data() + nextDrawn_, ready), frame.data());
  nextDrawn_ += ready;
  const std::span<double> rest = frame.subspan(ready);
  if (rest.empty()) return true;
  if (rest.size() >= BULK_VALUES) {
    values_.fill(rest);
    return true;
  }
  // No more than the run still needs, so that nothing is drawn past its end.
  drawn_.resize(
      static_cast<size_t>(std::min<uint64_t>(BULK_VALUES, total_ - produced_ + rest.size())));
  values_.fill(drawn_);
  qfengine::copyValues(std::span<const double>(drawn_.data(), rest.size()), rest.data());
  nextDrawn_ = rest.size();
  return true;
}

double RandomSymbolSource::fraction() const {
  return total_ == 0 ? 1.0 : static_cast<double>(produced_) / static_cast<double>(total_);
}

}  // namespace qfcli
