/*
 * Expands a comma list of values and ranges into the points of a sweep, in the order given and
 * without sorting or removing duplicates. parseEbN0Points splits the text at commas and each item
 * at colons, checks the numbers, then appends one value or a whole range. The limit on points is
 * tested before a range is expanded and again after each item.
 */
#include "cli/options/ebn0_points.h"

#include <cmath>
#include <sstream>

#include "cli/options/model_options.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // getline yields no part after a final separator, so "1," would pass as "1" without this. Empty
  // text still gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace

std::vector<double> parseEbN0Points(const std::string& option, const std::string& text) {
  std::vector<double> points;
  auto refuse = [&](const std::string& why) {
    return qfengine::UsageError(option + ": \"" + text + "\" " + why);
  };
  for (const std::string& item : split(text, ',')) {
    const std::vector<std::string> bounds = split(item, ':');
    // An empty item, as in "1,,2", has no bounds and is refused here.
    if (bounds.empty() || bounds.size() > 3) {
      throw refuse("is not a list of values in dB and ranges FROM:TO or FROM:TO:STEP");
    }
    std::vector<double> values;
    values.reserve(bounds.size());
    for (const std::string& bound : bounds) values.push_back(parseNumberOption(option, bound));
    for (double value : values) {
      if (!std::isfinite(value)) throw refuse("holds a value that is not finite");
    }
    if (values.size() == 1) {
      points.push_back(values[0]);
    } else {
      const double step = values.size() == 3 ? values[2] : 1.0;
      if (!(step > 0)) throw refuse("has a step that is not above 0");
      // The count first, so that a step's rounding never adds or loses the last point.
      const double span = (values[1] - values[0]) / step;
      const double count = std::floor(span + 1e-9) + 1;
      // Compared as a double before the loop, so a huge or infinite count is refused without
      // filling memory.
      if (count > static_cast<double>(MAX_EBN0_POINTS)) {
        throw refuse("gives more than " + std::to_string(MAX_EBN0_POINTS) + " points");
      }
      // Each point is computed from FROM, so rounding errors do not add up along the range.
      for (double i = 0; i < count; ++i) points.push_back(values[0] + i * step);
    }
    if (points.size() > MAX_EBN0_POINTS) {
      throw refuse("gives more than " + std::to_string(MAX_EBN0_POINTS) + " points");
    }
  }
  if (points.empty()) throw refuse("gives no point");
  return points;
}

}  // namespace qfcli
