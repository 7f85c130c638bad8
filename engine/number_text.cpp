/*
 * Formats a double through std::to_chars; the longest shortest form, 24 characters, fits the
 * buffer.
 */
#include "engine/number_text.h"

#include <charconv>

namespace qfengine {

std::string numberText(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

}  // namespace qfengine
