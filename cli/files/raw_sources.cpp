/*
 * Turns a byte stream into frames of doubles for the byte formats, and maps format names to enum
 * values and back. makeRawSource picks the source class; its readFrame pulls values one by one
 * through nextValue, or in runs of bytes for u8, and both ways draw on a ByteReader that holds the
 * block in hand. The reader's count of bytes handed out serves both bytesUsed and the position in
 * an error message. Running out of input is an ordinary end only before the first value of a
 * frame; later it is an error.
 */
#include "cli/files/raw_sources.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "cli/files/partial_frame.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr size_t BLOCK_BYTES = size_t{1} << 16;

// The lookups and the word list below read this table in this order. A new format needs a row here
// as well as a case in makeRawSource.
constexpr InputFormatName INPUT_FORMATS[] = {
    {InputFormat::text, "text",
     "numbers separated by white space or commas, read as strtod reads them, so 0110 is the "
     "number 110"},
    {InputFormat::bits, "bits",
     "bit input only: 0 and 1 characters, one bit each, white space "
     "ignored"},
    {InputFormat::f64, "f64", "raw little-endian float64"},
    {InputFormat::packed, "packed", "bit input only: 8 bits a byte, the most significant first"},
    {InputFormat::u8, "u8", "one value 0 to 255 a byte"},
};

// Printable ASCII and the white space of text files.
bool isTextByte(unsigned char byte) {
  // Bytes from 0x80 up fail, so a file with UTF-8 accents among the bytes looked at does not count
  // as text.
  return (byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\n' || byte == '\r';
}

// The stream's bytes one at a time, read a block at a time.
class ByteReader {
 public:
  ByteReader(std::FILE* stream, std::string label, std::function<void()> beginsWithText)
      : stream_(stream),
        label_(std::move(label)),
        block_(BLOCK_BYTES),
        beginsWithText_(std::move(beginsWithText)) {}

  // The next byte; false at the end of the stream.
  bool next(unsigned char& byte) {
    // Both positions start at 0, so the first call reads a block without a special case.
    if (position_ == filled_ && !refill()) return false;
    byte = block_[position_++];
    ++used_;
    return true;
  }

  // The next bytes, at most `limit` of them and all from the block in hand (read first when
  // it is used up); empty at the end of the stream.
  std::span<const unsigned char> take(size_t limit) {
    if (position_ == filled_ && !refill()) return {};
    const size_t count = std::min(limit, filled_ - position_);
    // The span points into block_, so it holds only until a later call refills the block.
    const std::span<const unsigned char> bytes(block_.data() + position_, count);
    position_ += count;
    used_ += count;
    return bytes;
  }

  uint64_t used() const { return used_; }
  const std::string& label() const { return label_; }

 private:
  bool refill() {
    filled_ = std::fread(block_.data(), 1, block_.size(), stream_);
    position_ = 0;
    // fread returns 0 both at the end and on an error, and ferror tells them apart. Bytes read
    // before an error are handed out first.
    if (filled_ == 0 && std::ferror(stream_) != 0) {
      throw qfengine::UsageError("Cannot read " + label_ + ": " + std::strerror(errno));
    }
    // The first block holds the whole of the first TEXT_SNIFF_BYTES, as fread fills it.
    if (beginsWithText_ && used_ == 0 && filled_ > 0) {
      const auto first =
          block_.begin() + static_cast<ptrdiff_t>(std::min(filled_, TEXT_SNIFF_BYTES));
      if (std::all_of(block_.begin(), first, isTextByte)) beginsWithText_();
    }
    return filled_ > 0;
  }

  std::FILE* stream_;
  std::string label_;
  std::vector<unsigned char> block_;
  size_t position_ = 0;
  size_t filled_ = 0;
  uint64_t used_ = 0;
  std::function<void()> beginsWithText_;
};

// Fills frames value by value; a subclass says how the next value is read.
class RawSource : public ByteCountingSource {
 public:
  RawSource(std::FILE* stream, std::string label, std::function<void()> beginsWithText = {})
      : reader_(stream, std::move(label), std::move(beginsWithText)) {}

  bool readFrame(std::span<double> frame) override {
    for (size_t i = 0; i < frame.size(); ++i) {
      if (!nextValue(frame[i])) {
        if (i == 0) return false;
        throw PartialFrameError(i, frame.size());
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
    // Shifting the bytes into place makes the result independent of the machine's byte order: 00
    // 00 00 00 00 00 F0 3F gives 0x3FF0000000000000, which is 1.0.
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
      unsigned char byte = 0;
      if (!reader_.next(byte)) {
        if (i == 0) return false;
        throw qfengine::UsageError(
            "The input " + reader_.label() + " ends with " + std::to_string(i) +
            (i == 1 ? " byte that is" : " bytes that are") + " not a whole float64 value.");
      }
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
      if (!reader_.next(byte_)) return false;
      bitsLeft_ = 8;
    }
    // Counting down first makes the shift 7 for a byte's first value and 0 for its last: 0xA0
    // gives 1, 0, 1 and then five zeros.
    --bitsLeft_;
    value = static_cast<double>((byte_ >> bitsLeft_) & 1);
    return true;
  }

 private:
  // Kept between calls, so a byte's values may be split across two frames.
  unsigned char byte_ = 0;
  int bitsLeft_ = 0;
};

class ByteValueSource : public RawSource {
 public:
  using RawSource::RawSource;

  // A byte is a value: the frame is filled a block's run at a time, with the same outcomes as
  // value by value.
  bool readFrame(std::span<double> frame) override {
    size_t filled = 0;
    while (filled < frame.size()) {
      // Asking for no more than the frame still lacks leaves the rest of the block for the next
      // frame; a frame larger than the block takes several passes.
      const std::span<const unsigned char> bytes = reader_.take(frame.size() - filled);
      if (bytes.empty()) {
        if (filled == 0) return false;
        throw PartialFrameError(filled, frame.size());
      }
      double* out = frame.data() + filled;
      for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<double>(bytes[i]);
      filled += bytes.size();
    }
    return true;
  }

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
    // The end of the input is looked for while skipping, so a trailing newline ends the input and
    // does not count as a value.
    do {
      if (!reader_.next(byte)) return false;
    } while (std::isspace(byte) != 0);
    if (byte != '0' && byte != '1') {
      char shown[8];
      std::snprintf(shown, sizeof shown, std::isprint(byte) != 0 ? "%c" : "\\x%02x", byte);
      // used() already counts the byte just read, so its position, counted from 0, is one less.
      throw qfengine::UsageError("Byte " + std::to_string(reader_.used() - 1) + " of " +
                                 reader_.label() + " is not a bit: \"" + shown +
                                 "\" (--input-format bits reads 0, 1 and white space)");
    }
    value = byte == '1' ? 1.0 : 0.0;
    return true;
  }
};

}  // namespace

std::span<const InputFormatName> inputFormatNames() {
  return INPUT_FORMATS;
}

std::string_view inputFormatName(InputFormat format) {
  for (const InputFormatName& each : INPUT_FORMATS) {
    if (each.format == format) return each.name;
  }
  return {};
}

std::vector<std::string> inputFormatWords() {
  std::vector<std::string> words;
  for (const InputFormatName& each : INPUT_FORMATS) words.emplace_back(each.name);
  return words;
}

std::optional<InputFormat> parseInputFormat(std::string_view name) {
  for (const InputFormatName& each : INPUT_FORMATS) {
    if (each.name == name) return each.format;
  }
  return std::nullopt;
}

std::unique_ptr<ByteCountingSource> makeRawSource(std::FILE* stream, InputFormat format,
                                                  std::string label,
                                                  std::function<void()> beginsWithText) {
  switch (format) {
    case InputFormat::f64:
      return std::make_unique<Float64Source>(stream, std::move(label), std::move(beginsWithText));
    case InputFormat::packed:
      return std::make_unique<PackedBitSource>(stream, std::move(label), std::move(beginsWithText));
    case InputFormat::u8:
      return std::make_unique<ByteValueSource>(stream, std::move(label), std::move(beginsWithText));
    case InputFormat::bits:
      // The callback is not passed on: this format is itself text, so it would be called for valid
      // input.
      return std::make_unique<BitTextSource>(stream, std::move(label));
    case InputFormat::text:
      break;
  }
  return nullptr;
}

}  // namespace qfcli
