// A small SVG writer: the few elements the plot draws, with coordinates in pixels and
// every text escaped, written to the file as they are drawn, so that memory stays flat
// whatever the number of elements. An SVG file is plain markup, so a drawing library (whose
// text would become glyph outlines) buys nothing here.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qfcli {

std::string escapeXml(std::string_view text);

class SvgDocument {
 public:
  // Writes the document's start to the stream, which `label` names in messages. Every
  // write is checked and throws as printTo (recording/checked_output.h) does.
  SvgDocument(std::FILE* stream, std::string label, double width, double height);

  // `attributes` are written as given: trusted markup such as `stroke="#333"`.
  void line(double x1, double y1, double x2, double y2, std::string_view attributes);
  void rect(double x, double y, double width, double height, std::string_view attributes);
  void circle(double cx, double cy, double r, std::string_view attributes);
  // A polyline written point by point: begin, any number of points, end.
  void beginPolyline();
  void polylinePoint(double x, double y);
  void endPolyline(std::string_view attributes);
  // Many dots as one path of zero-length strokes: drawn as round dots with
  // stroke-linecap="round" and the stroke width as their diameter.
  void beginDots();
  void dot(double x, double y);
  void endDots(std::string_view attributes);
  // The text is escaped.
  void text(double x, double y, std::string_view text, std::string_view attributes);
  // A group with a tooltip (<title>, escaped), for one point and its labels.
  void beginGroup(std::string_view title);
  void endGroup();

  // The document's end.
  void finish();

 private:
  void write(std::string_view markup);

  std::FILE* stream_;
  std::string label_;
  bool firstPoint_ = true;
};

// A coordinate as the document writes it: two decimals, no "-0".
std::string pixel(double value);

}  // namespace qfcli
