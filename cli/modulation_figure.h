// The plot's one picture: a title, the constellation on the left (each point with its
// table index and, for bit input, its bit label) and, beside it, the I and Q traces of the
// first output samples against the sample index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qfcli {

struct ConstellationPoint {
  double re = 0;
  double im = 0;
  uint64_t index = 0;
  std::string bits;  // empty: no bit label (integer input, or a point no bits reach)
};

struct FigureContent {
  std::string title;
  std::string subtitle;
  std::string constellationTitle;
  std::vector<ConstellationPoint> points;
  std::string traceTitle;
  std::vector<double> inPhase;
  std::vector<double> quadrature;
  size_t samplesPerSymbol = 0;  // draws symbol boundaries when known (not 0)
};

// The SVG document.
std::string drawModulationFigure(const FigureContent& content);

}  // namespace qfcli
