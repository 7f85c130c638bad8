#include "cli/files/text_source.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli/files/partial_frame.h"
#include "cli/options/array_literal.h"
#include "cli/options/printable_text.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

// Longer than any number needs; a longer token is not a number and is not kept whole, so
// that memory stays bounded whatever the input holds.
constexpr size_t MAX_TOKEN_LENGTH = 1024;

bool isSeparator(int c) {
  return c == ',' || std::isspace(c) != 0;
}

// A token as a message quotes it, escaped here rather than where the message is printed: a
// NUL byte in it would end the exception's C string there.
std::string quoted(std::string_view token) {
  return "\"" + escapeControlCharacters(token) + "\"";
}

bool isBitString(const std::string& token) {
  return token.size() > 1 && token.find_first_not_of("01") == std::string::npos;
}

}  // namespace

TextSampleSource::TextSampleSource(std::FILE* stream, std::string label)
    : stream_(stream), label_(std::move(label)) {}

bool TextSampleSource::nextToken() {
  token_.clear();
  int c = std::getc(stream_);
  while (c != EOF && isSeparator(c)) c = std::getc(stream_);
  while (c != EOF && !isSeparator(c)) {
    if (token_.size() == MAX_TOKEN_LENGTH) {
      throw qfengine::UsageError("Input value " + std::to_string(tokensRead_) + " in " + label_ +
                                 " is not a number: " + quoted(token_.substr(0, 40) + "..."));
    }
    token_.push_back(static_cast<char>(c));
    c = std::getc(stream_);
  }
  if (std::ferror(stream_) != 0) {
    throw qfengine::UsageError("Cannot read " + label_ + ": " + std::strerror(errno));
  }
  return !token_.empty();
}

bool TextSampleSource::readFrame(std::span<double> frame) {
  for (size_t i = 0; i < frame.size(); ++i) {
    if (!nextToken()) {
      if (i == 0) return false;
      throw PartialFrameError(i, frame.size());
    }
    const uint64_t position = tokensRead_++;
    if (!parseNumber(token_, frame[i])) {
      throw qfengine::UsageError("Input value " + std::to_string(position) + " in " + label_ +
                                 " is not a number: " + quoted(token_));
    }
    if (bitStringSeen_ && isBitString(token_)) bitStringSeen_(token_, position, frame[i]);
  }
  return true;
}

}  // namespace qfcli
