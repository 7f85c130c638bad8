// The picture of a bit-error-rate curve: the measured points with their confidence
// intervals against Eb/N0 on a logarithmic axis, the theory drawn beside them as a line
// (dashed when it is only a bound).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qfcli {

struct BerFigurePoint {
  double ebN0Db = 0;
  double ber = 0;  // 0: no error seen, drawn as its interval's upper end alone
  double low = 0;
  double high = 0;
};

struct BerFigureContent {
  std::string title;
  std::string subtitle;
  std::vector<BerFigurePoint> points;
  // The theory at any Eb/N0 in dB, NaN where there is none; empty: no theory.
  std::function<double(double)> theory;
  bool theoryIsBound = false;
  double confidence = 0.95;
};

// Writes the SVG document to the stream, which `label` names in messages. Throws as
// printTo (recording/checked_output.h) does.
void drawBerFigure(const BerFigureContent& content, std::FILE* stream, const std::string& label);

}  // namespace qfcli
