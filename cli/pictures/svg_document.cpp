/*
 * Streams SVG markup as it is drawn: the constructor emits the header and a white background, the
 * drawing methods format coordinates with pixel() and pass their markup to write(), and finish()
 * closes the root element. Call order is document order, so later shapes cover earlier ones.
 * Between the begin and end of a polyline or dot path an attribute is still open, and other
 * elements written there would break the markup.
 */
#include "cli/pictures/svg_document.h"

#include <cmath>
#include <cstdio>

#include "recording/checked_output.h"

namespace qfcli {

// Works byte by byte, so an ampersand is replaced once and the entities added are not escaped
// again; UTF-8 sequences pass through the default case.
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
  // NaN and infinity would print as words, which are not SVG numbers.
  if (!std::isfinite(value)) value = 0.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result(text);
  // Compared after rounding, so that -0.004 is caught as well as -0.0.
  if (result == "-0.00") result = "0.00";
  return result;
}

SvgDocument::SvgDocument(std::FILE* stream, std::string label, double width, double height)
    : stream_(stream), label_(std::move(label)) {
  write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      pixel(width) + "\" height=\"" + pixel(height) + "\" viewBox=\"0 0 " + pixel(width) + " " +
      pixel(height) +
      "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
}

void SvgDocument::write(std::string_view markup) {
  qfrecording::writeTo(stream_, label_, markup);
}

void SvgDocument::line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  write("<line x1=\"" + pixel(x1) + "\" y1=\"" + pixel(y1) + "\" x2=\"" + pixel(x2) + "\" y2=\"" +
        pixel(y2) + "\" " + std::string(attributes) + "/>\n");
}

void SvgDocument::rect(double x, double y, double width, double height,
                       std::string_view attributes) {
  write("<rect x=\"" + pixel(x) + "\" y=\"" + pixel(y) + "\" width=\"" + pixel(width) +
        "\" height=\"" + pixel(height) + "\" " + std::string(attributes) + "/>\n");
}

void SvgDocument::circle(double cx, double cy, double r, std::string_view attributes) {
  write("<circle cx=\"" + pixel(cx) + "\" cy=\"" + pixel(cy) + "\" r=\"" + pixel(r) + "\" " +
        std::string(attributes) + "/>\n");
}

void SvgDocument::beginPolyline() {
  write("<polyline points=\"");
  // The flag is shared with the dot path, so the two cannot be interleaved.
  firstPoint_ = true;
}

void SvgDocument::polylinePoint(double x, double y) {
  write((firstPoint_ ? "" : " ") + pixel(x) + "," + pixel(y));
  firstPoint_ = false;
}

void SvgDocument::endPolyline(std::string_view attributes) {
  write("\" " + std::string(attributes) + "/>\n");
}

void SvgDocument::beginDots() {
  write("<path d=\"");
  firstPoint_ = true;
}

void SvgDocument::dot(double x, double y) {
  // A dot at (10, 20) becomes "M10.00 20.00h0": a move, then a stroke of no length.
  write((firstPoint_ ? "M" : " M") + pixel(x) + " " + pixel(y) + "h0");
  firstPoint_ = false;
}

void SvgDocument::endDots(std::string_view attributes) {
  write("\" fill=\"none\" stroke-linecap=\"round\" " + std::string(attributes) + "/>\n");
}

void SvgDocument::text(double x, double y, std::string_view text, std::string_view attributes) {
  write("<text x=\"" + pixel(x) + "\" y=\"" + pixel(y) + "\" " + std::string(attributes) + ">" +
        escapeXml(text) + "</text>\n");
}

void SvgDocument::beginGroup(std::string_view title) {
  // The title directly follows the opening tag, as viewers take the tooltip from a title child of
  // the group.
  write("<g><title>" + escapeXml(title) + "</title>\n");
}

void SvgDocument::endGroup() {
  write("</g>\n");
}

void SvgDocument::finish() {
  write("</svg>\n");
}

}  // namespace qfcli
