/*
 * Formats input values into a buffer and hands a call's output to the stream in one write. The
 * buffers are cleared on every call, so only the packed format carries state from one call to the
 * next: a part-filled byte and its bit count. finish must therefore follow the last write, or up
 * to 7 bits would be lost.
 */
#include "cli/files/value_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/options/array_literal.h"
#include "engine/errors.h"
#include "engine/little_endian.h"

namespace qfcli {

ValueWriter::ValueWriter(std::FILE* stream, InputFormat format, size_t valuesPerSymbol,
                         std::string label)
    : stream_(stream),
      format_(format),
      valuesPerSymbol_(valuesPerSymbol),
      label_(std::move(label)) {}

void ValueWriter::write(std::span<const double> values) {
  text_.clear();
  bytes_.clear();
  switch (format_) {
    case InputFormat::text:
      for (size_t i = 0; i < values.size(); ++i) {
        text_ += numberLiteral(values[i]);
        // Positions count from the start of this call, so a batch must begin on a symbol boundary,
        // and valuesPerSymbol_ must not be 0.
        text_ += (i + 1) % valuesPerSymbol_ == 0 ? '\n' : ' ';
      }
      put(text_.data(), text_.size());
      break;
    case InputFormat::bits:
      for (size_t i = 0; i < values.size(); ++i) {
        text_ += values[i] != 0.0 ? '1' : '0';
        if ((i + 1) % valuesPerSymbol_ == 0) text_ += '\n';
      }
      put(text_.data(), text_.size());
      break;
    case InputFormat::f64:
      for (double value : values) {
        const uint64_t word = qfengine::littleEndian(std::bit_cast<uint64_t>(value));
        const auto* bytes = reinterpret_cast<const unsigned char*>(&word);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof word);
      }
      put(bytes_.data(), bytes_.size());
      break;
    case InputFormat::packed:
      for (double value : values) {
        // Bits enter at the low end, so the first of eight ends up most significant: 1 0 1 0 0 0 0
        // 0 gives 0xA0.
        packedByte_ = (packedByte_ << 1) | (value != 0.0 ? 1U : 0U);
        if (++packedBits_ == 8) {
          bytes_.push_back(static_cast<unsigned char>(packedByte_));
          packedByte_ = 0;
          packedBits_ = 0;
        }
      }
      put(bytes_.data(), bytes_.size());
      break;
    case InputFormat::u8:
      // The cast drops a fraction; the whole part must lie in 0 to 255, as the conversion is
      // undefined beyond that.
      for (double value : values) bytes_.push_back(static_cast<unsigned char>(value));
      put(bytes_.data(), bytes_.size());
      break;
  }
}

void ValueWriter::finish() {
  if (format_ != InputFormat::packed || packedBits_ == 0) return;
  // Held bits 101 shift left by 5 to give 10100000.
  const auto last = static_cast<unsigned char>(packedByte_ << (8 - packedBits_));
  packedBits_ = 0;
  packedByte_ = 0;
  put(&last, 1);
}

void ValueWriter::put(const void* data, size_t size) {
  // An empty batch, such as a packed one that completes no byte, skips the call.
  if (size > 0 && std::fwrite(data, 1, size, stream_) != size) {
    qfengine::throwWriteError(label_, errno);
  }
}

}  // namespace qfcli
