/*
 * Turns console text into host arrays of doubles, and a double back into text. parseArrayLiteral
 * cuts its text into rows, then elements, hands each trimmed element to parseNumber and gathers
 * the values row by row. It checks that the rows agree in length before copying them into one
 * buffer for makeDoubleArray. Refusals go through notALiteral, which quotes the text it is given.
 */
#include "cli/options/array_literal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/errors.h"

namespace qfcli {
namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  // A separator at the end leaves an empty last part, so "1,2," gives three parts and the caller
  // notices the absent element.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

[[noreturn]] void notALiteral(std::string_view text, const std::string& why) {
  throw qfengine::UsageError("Invalid array literal \"" + std::string(text) + "\": " + why);
}

}  // namespace

bool parseNumber(std::string_view text, double& value) {
  // strtod needs a terminated string; a copy also keeps it from reading past the view.
  std::string copy(text);
  // Empty text needs its own test: strtod would consume nothing and the end comparison below would
  // still hold. Leading blanks are refused because strtod skips them; a trailing one fails that
  // comparison.
  if (copy.empty() || copy.front() == ' ' || copy.front() == '\t') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

qfhost::ArrayPtr parseArrayLiteral(std::string_view text) {
  // Past this line split gives at least one row, so rows.front() below exists.
  if (trimBlanks(text).empty()) return qfhost::makeDoubleArray(0, 0, nullptr);
  std::vector<std::vector<double>> rows;
  for (std::string_view rowText : split(text, ';')) {
    std::vector<double> row;
    for (std::string_view element : split(rowText, ',')) {
      double value = 0.0;
      std::string_view number = trimBlanks(element);
      if (number.empty()) notALiteral(text, "an element is missing");
      if (!parseNumber(number, value)) {
        // Appended piece by piece: "\"" + std::string(...) trips a false -Wrestrict in g++ 12.
        std::string reason;
        reason.append(1, '"').append(number).append("\" is not a number");
        notALiteral(text, reason);
      }
      row.push_back(value);
    }
    if (!rows.empty() && row.size() != rows.front().size()) {
      notALiteral(text, "its rows have different lengths");
    }
    rows.push_back(std::move(row));
  }
  const size_t numRows = rows.size();
  const size_t numColumns = rows.front().size();
  // Column by column: 1,2;3,4 is stored as 1, 3, 2, 4, the 2 (r = 0, c = 1) going to index 1 * 2 +
  // 0 = 2.
  std::vector<double> columnOrder(numRows * numColumns);
  for (size_t r = 0; r < numRows; ++r) {
    for (size_t c = 0; c < numColumns; ++c) columnOrder[c * numRows + r] = rows[r][c];
  }
  return qfhost::makeDoubleArray(numRows, numColumns, columnOrder.data());
}

std::string numberLiteral(double value) {
  // The longest results, such as -2.2250738585072014e-308, take 24 characters and the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace qfcli
