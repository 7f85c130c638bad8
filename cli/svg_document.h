// A small SVG writer: the few elements the plot draws, with coordinates in pixels and
// every text escaped. An SVG file is plain markup, so a drawing library (whose text would
// become glyph outlines) buys nothing here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qfcli {

std::string escapeXml(std::string_view text);

class SvgDocument {
 public:
  SvgDocument(double width, double height);

  // `attributes` are written as given: trusted markup such as `stroke="#333"`.
  void line(double x1, double y1, double x2, double y2, std::string_view attributes);
  void rect(double x, double y, double width, double height, std::string_view attributes);
  void circle(double cx, double cy, double r, std::string_view attributes);
  void polyline(const std::vector<std::pair<double, double>>& points, std::string_view attributes);
  // The text is escaped.
  void text(double x, double y, std::string_view text, std::string_view attributes);
  // A group with a tooltip (<title>, escaped), for one point and its labels.
  void beginGroup(std::string_view title);
  void endGroup();

  // The whole document.
  std::string finish() const;

 private:
  std::string body_;
  double width_;
  double height_;
};

// A coordinate as the document writes it: two decimals, no "-0".
std::string pixel(double value);

}  // namespace qfcli
