/*
 * Copies text in one pass, replacing whatever could act on a terminal or break the line with a
 * visible escape. ASCII is decided byte by byte, while bytes from 0x80 up are first measured as a
 * UTF-8 sequence and then copied or escaped as a whole.
 */
#include "cli/options/printable_text.h"

#include <cstdio>

namespace qfcli {
namespace {

bool isContinuation(unsigned char byte) {
  return (byte & 0xc0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at `at`, 0 when there is none: no
// overlong form, no surrogate, nothing past U+10FFFF.
size_t utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // Some lead bytes narrow the second byte's range: e0 80 would be overlong, ed a0 would start
    // the surrogates at U+D800, f0 80 would be overlong, and f4 90 would reach U+110000. The leads
    // c0 and c1 are left out above because they can only begin overlong forms.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The length test must come first, as it keeps byte(1) and the loop below from reading past the
  // end of a sequence that is cut short.
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
  }
  return length;
}

// U+0080 to U+009F, which terminals take as controls.
bool isC1Control(std::string_view text, size_t at, size_t length) {
  // No lower bound is needed: utf8Length() has already made sure that the second byte is at least
  // 0x80.
  return length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
         static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

void appendByteEscape(std::string& escaped, unsigned char byte) {
  char code[8];
  std::snprintf(code, sizeof code, "\\x%02x", byte);
  escaped += code;
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const size_t length = utf8Length(text, at);
      if (length == 0) {
        appendByteEscape(escaped, byte);
        // Only the one byte is skipped, so the next is tried as a fresh start: e2 followed by "A"
        // gives \xe2 and then a plain A.
        ++at;
      } else if (isC1Control(text, at, length)) {
        for (size_t i = 0; i < length; ++i) {
          appendByteEscape(escaped, static_cast<unsigned char>(text[at + i]));
        }
        at += length;
      } else {
        escaped.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    if (byte >= 0x20 && byte != 0x7f) {
      escaped.push_back(c);
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      appendByteEscape(escaped, byte);
    }
    ++at;
  }
  return escaped;
}

}  // namespace qfcli
