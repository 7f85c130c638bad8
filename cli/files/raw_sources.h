// Input values stored as bytes rather than text:
//   f64     raw little-endian float64 values, 8 bytes each
//   packed  bit input only: each byte holds 8 input values, its most significant bit first
//   u8      one value per byte, 0 to 255
//   bits    bit input only: text of 0 and 1 characters, one bit each, white space ignored
// Each reads its stream in blocks, so memory stays flat whatever the input's length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sample_stream.h"

namespace qfcli {

enum class InputFormat { text, f64, packed, u8, bits };

struct InputFormatName {
  InputFormat format;
  std::string_view name;         // what --input-format takes
  std::string_view description;  // what its help says of it
};

// Every input format, in the order qfmod lists them.
std::span<const InputFormatName> inputFormatNames();
std::string_view inputFormatName(InputFormat format);
// Every name --input-format takes, in that order, for messages and the completion.
std::vector<std::string> inputFormatWords();
std::optional<InputFormat> parseInputFormat(std::string_view name);

// A source of input values that knows how many bytes of its stream it has used.
class ByteCountingSource : public qfengine::SampleSource {
 public:
  virtual uint64_t bytesUsed() const = 0;
};

// A source reading the stream (kept open by the caller) in one of the byte formats; null
// for InputFormat::text, which the engine's TextSampleSource reads. Throws UsageError, naming
// `label`, on a read error, on a trailing partial frame and, for f64, on trailing bytes that are
// not a whole value. `beginsWithText`, when given, is called once, at the first read, if the
// input's first TEXT_SNIFF_BYTES (or all of a shorter input) are printable text: a text file
// given as bytes, most likely, which a format of raw values would read byte by byte.
inline constexpr size_t TEXT_SNIFF_BYTES = 4096;
std::unique_ptr<ByteCountingSource> makeRawSource(std::FILE* stream, InputFormat format,
                                                  std::string label,
                                                  std::function<void()> beginsWithText = {});

}  // namespace qfcli
