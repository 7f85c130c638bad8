/*
 * Collects SVG elements as text in one string and wraps them in the document's head and tail on
 * request. Elements stay in call order, and since SVG paints later ones over earlier ones, that is
 * also the stacking order. A group that was begun must be ended before the document is finished,
 * as nothing here checks the pairing.
 */
#include "cli/svg_document.h"

#include <cmath>
#include <cstdio>

namespace qfcli {

// A single pass over the input, so the ampersand of a replacement is not escaped again.
// Apostrophes stay as they are: the result fits element text or a double-quoted attribute, not a
// single-quoted one.
std::string escapeXml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string pixel(double value) {
  // SVG has no number for NaN or infinity, so such a coordinate is written as 0.00.
  if (!std::isfinite(value)) value = 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result(text);
  // Small negative values round to this: -0.004 prints as "-0.00".
  if (result == "-0.00") result = "0.00";
  return result;
}

SvgDocument::SvgDocument(double width, double height) : width_(width), height_(height) {}

void SvgDocument::line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  body_ += "<line x1=\"" + pixel(x1) + "\" y1=\"" + pixel(y1) + "\" x2=\"" + pixel(x2) +
           "\" y2=\"" + pixel(y2) + "\" " + std::string(attributes) + "/>\n";
}

void SvgDocument::rect(double x, double y, double width, double height,
                       std::string_view attributes) {
  body_ += "<rect x=\"" + pixel(x) + "\" y=\"" + pixel(y) + "\" width=\"" + pixel(width) +
           "\" height=\"" + pixel(height) + "\" " + std::string(attributes) + "/>\n";
}

void SvgDocument::circle(double cx, double cy, double r, std::string_view attributes) {
  body_ += "<circle cx=\"" + pixel(cx) + "\" cy=\"" + pixel(cy) + "\" r=\"" + pixel(r) + "\" " +
           std::string(attributes) + "/>\n";
}

void SvgDocument::polyline(const std::vector<std::pair<double, double>>& points,
                           std::string_view attributes) {
  body_ += "<polyline points=\"";
  for (size_t i = 0; i < points.size(); ++i) {
    // No space before the first point: two points give "1.00,2.00 3.00,4.00".
    if (i != 0) body_ += ' ';
    body_ += pixel(points[i].first);
    body_ += ',';
    body_ += pixel(points[i].second);
  }
  body_ += "\" " + std::string(attributes) + "/>\n";
}

void SvgDocument::text(double x, double y, std::string_view text, std::string_view attributes) {
  body_ += "<text x=\"" + pixel(x) + "\" y=\"" + pixel(y) + "\" " + std::string(attributes) + ">" +
           escapeXml(text) + "</text>\n";
}

void SvgDocument::beginGroup(std::string_view title) {
  body_ += "<g><title>" + escapeXml(title) + "</title>\n";
}

void SvgDocument::endGroup() {
  body_ += "</g>\n";
}

std::string SvgDocument::finish() const {
  // The viewBox matches the width and height, so one unit is one pixel. The white rectangle comes
  // before the body to lie beneath it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         pixel(width_) + "\" height=\"" + pixel(height_) + "\" viewBox=\"0 0 " + pixel(width_) +
         " " + pixel(height_) +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body_ + "</svg>\n";
}

}  // namespace qfcli
