/*
 * Turns the raw bytes of a stream into frames of doubles, in one of four encodings that the
 * factory at the end picks. The base class fills a frame by asking its subclass for one value
 * after another, and the subclass draws the bytes it needs from a reader that fetches them in
 * blocks. The input may end only between frames: an end before a frame's first value returns
 * false, a later one throws.
 */
#include "cli/raw_sources.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/partial_frame.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr size_t BLOCK_BYTES = size_t{1} << 16;

// The stream's bytes one at a time, read a block at a time.
class ByteReader {
 public:
  ByteReader(std::FILE* stream, std::string label)
      : stream_(stream), label_(std::move(label)), block_(BLOCK_BYTES) {}

  // The next byte; false at the end of the stream.
  bool next(unsigned char& byte) {
    // Refills only once the block is used up. At the end of the stream both counts are 0, so a
    // further call tries the stream again.
    if (position_ == filled_ && !refill()) return false;
    byte = block_[position_++];
    // Counts bytes handed out, not bytes read ahead, so used() is the 1-based position of the byte
    // just returned.
    ++used_;
    return true;
  }

  uint64_t used() const { return used_; }
  const std::string& label() const { return label_; }

 private:
  bool refill() {
    filled_ = std::fread(block_.data(), 1, block_.size(), stream_);
    position_ = 0;
    // The error flag is looked at only when no byte came, so bytes read before a failure are still
    // handed on. Without this check a failed read would pass for the end of the input.
    if (filled_ == 0 && std::ferror(stream_) != 0) {
      throw qfengine::UsageError("Cannot read " + label_ + ": " + std::strerror(errno));
    }
    return filled_ > 0;
  }

  std::FILE* stream_;
  std::string label_;
  std::vector<unsigned char> block_;
  size_t position_ = 0;
  size_t filled_ = 0;
  uint64_t used_ = 0;
};

// Fills frames value by value; a subclass says how the next value is read.
class RawSource : public ByteCountingSource {
 public:
  RawSource(std::FILE* stream, std::string label) : reader_(stream, std::move(label)) {}

  bool readFrame(std::span<double> frame) override {
    for (size_t i = 0; i < frame.size(); ++i) {
      if (!nextValue(frame[i])) {
        if (i == 0) return false;
        throw partialFrameError(i, frame.size());
      }
    }
    return true;
  }

  uint64_t bytesUsed() const override { return reader_.used(); }

 protected:
  // The next value; false at the end of the input.
  virtual bool nextValue(double& value) = 0;

  ByteReader reader_;
};

class Float64Source : public RawSource {
 public:
  using RawSource::RawSource;

 protected:
  bool nextValue(double& value) override {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
      unsigned char byte = 0;
      if (!reader_.next(byte)) {
        if (i == 0) return false;
        throw qfengine::UsageError(
            "The input " + reader_.label() + " ends with " + std::to_string(i) +
            (i == 1 ? " byte that is" : " bytes that are") + " not a whole float64 value.");
      }
      // Widened before the shift, since an int cannot be shifted by up to 56 bits. Building the
      // word by value works on either host byte order: 00 00 00 00 00 00 F0 3F gives
      // 0x3FF0000000000000, which is 1.0.
      word |= static_cast<uint64_t>(byte) << (8 * i);  // little-endian
    }
    value = std::bit_cast<double>(word);
    return true;
  }
};

class PackedBitSource : public RawSource {
 public:
  using RawSource::RawSource;

 protected:
  bool nextValue(double& value) override {
    if (bitsLeft_ == 0) {
      // The end can only show at a byte boundary, so all eight bits of the last byte come out as
      // values. Unread bits carry over into the next frame.
      if (!reader_.next(byte_)) return false;
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    // Most significant bit first: 0xA0 gives 1, 0, 1 and then five zeros.
    value = static_cast<double>((byte_ >> bitsLeft_) & 1);
    return true;
  }

 private:
  unsigned char byte_ = 0;
  int bitsLeft_ = 0;
};

class ByteValueSource : public RawSource {
 public:
  using RawSource::RawSource;

 protected:
  bool nextValue(double& value) override {
    unsigned char byte = 0;
    if (!reader_.next(byte)) return false;
    value = static_cast<double>(byte);
    return true;
  }
};

class BitTextSource : public RawSource {
 public:
  using RawSource::RawSource;

 protected:
  bool nextValue(double& value) override {
    unsigned char byte = 0;
    // Digits need no separator: "01 1" gives 0, 1, 1. White space after the last digit is passed
    // over and counts as a normal end.
    do {
      if (!reader_.next(byte)) return false;
    } while (std::isspace(byte) != 0);
    if (byte != '0' && byte != '1') {
      char shown[8];
      std::snprintf(shown, sizeof shown, std::isprint(byte) != 0 ? "%c" : "\\x%02x", byte);
      throw qfengine::UsageError("Byte " + std::to_string(reader_.used()) + " of " +
                                 reader_.label() + " is not a bit: \"" + shown +
                                 "\" (--input-format bits reads 0, 1 and white space)");
    }
    value = byte == '1' ? 1.0 : 0.0;
    return true;
  }
};

}  // namespace

std::optional<InputFormat> parseInputFormat(std::string_view name) {
  if (name == "text") return InputFormat::text;
  if (name == "f64") return InputFormat::f64;
  if (name == "packed") return InputFormat::packed;
  if (name == "u8") return InputFormat::u8;
  if (name == "bits") return InputFormat::bits;
  return std::nullopt;
}

std::unique_ptr<ByteCountingSource> makeRawSource(std::FILE* stream, InputFormat format,
                                                  std::string label) {
  switch (format) {
    case InputFormat::f64:
      return std::make_unique<Float64Source>(stream, std::move(label));
    case InputFormat::packed:
      return std::make_unique<PackedBitSource>(stream, std::move(label));
    case InputFormat::u8:
      return std::make_unique<ByteValueSource>(stream, std::move(label));
    case InputFormat::bits:
      return std::make_unique<BitTextSource>(stream, std::move(label));
    // Text has no raw source, so the caller gets a null pointer for it.
    case InputFormat::text:
      break;
  }
  return nullptr;
}

}  // namespace qfcli
