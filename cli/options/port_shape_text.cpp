/*
 * Reads a port shape by splitting the text at its first "x" and reading each side as a decimal
 * count.
 */
#include "cli/options/port_shape_text.h"

#include <string>

#include "engine/errors.h"

namespace qfcli {
namespace {

bool parseCount(std::string_view text, int32_t& count) {
  // Ten characters are enough for 2147483647 and keep the sum within int64_t. Leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return false;
  count = static_cast<int32_t>(value);
  return true;
}

}  // namespace

qfengine::PortShape parsePortShape(std::string_view text) {
  qfengine::PortShape shape;
  size_t cross = text.find('x');
  int32_t first = 0;
  int32_t second = 0;
  // A second "x" stays in the right-hand part and fails there as a non-digit, so "2x3x4" is
  // refused; "4x" fails on its empty part.
  bool ok = cross == std::string_view::npos ? parseCount(text, first)
                                            : parseCount(text.substr(0, cross), first) &&
                                                  parseCount(text.substr(cross + 1), second);
  if (!ok) {
    throw qfengine::UsageError("Invalid dimensions \"" + std::string(text) +
                               "\": expected W or RxC with whole numbers from 0 to 2147483647");
  }
  shape.dims.push_back(first);
  if (cross != std::string_view::npos) shape.dims.push_back(second);
  return shape;
}

}  // namespace qfcli
