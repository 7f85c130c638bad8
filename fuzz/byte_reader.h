// Reads a fuzzer's input front to back. Every read past the end yields zero, so any input,
// however short, describes a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qffuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool exhausted() const { return position_ >= size_; }

  uint8_t u8() { return position_ < size_ ? data_[position_++] : 0; }

  uint32_t u32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | u8();
    return value;
  }

  int32_t i32() {
    const uint32_t bits = u32();
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  uint64_t u64() {
    const uint64_t high = u32();
    return (high << 32) | u32();
  }

  double rawDouble() {
    const uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // One of `count` choices.
  size_t pick(size_t count) { return count == 0 ? 0 : u8() % count; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// A double that tends toward the values where code breaks: tag 0..127 are the integers
// -32..95, tag 128 on the table of edge values, 0xFE a small integer plus one half, 0xFF
// eight raw bytes.
double readValue(ByteReader& in);

// An int32 of the same kind: small values, limits and their neighbours, or raw bits.
int32_t readInt32(ByteReader& in);

}  // namespace qffuzz
