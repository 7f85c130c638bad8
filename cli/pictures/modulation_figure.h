// The plot's one picture: a title, the constellation on the left (each point with its
// table index and, for bit input, its bit label) and, beside it, the I and Q traces of the
// first output samples against the sample index; below them, when asked for, the spectrum
// and the eye diagram, and in a row of its own the eye after the receiver's matched filter,
// under the other eye.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/pictures/signal_panels.h"

namespace qfcli {

// The constellation's points, each made when it is drawn, so that a table of millions of
// points is never copied. Point i has table index i.
struct PointTable {
  size_t count = 0;
  std::function<std::pair<double, double>(size_t)> position;  // re, im
  // The bit label; empty: none (integer input, or a point no bits reach).
  std::function<std::string(size_t)> bits;
};

struct FigureContent {
  std::string title;
  std::string subtitle;
  std::string constellationTitle;
  PointTable points;
  // Received symbols' values, drawn as small grey dots under the points.
  std::vector<std::pair<double, double>> received;
  std::string traceTitle;
  std::vector<double> inPhase;
  std::vector<double> quadrature;
  size_t samplesPerSymbol = 0;  // draws symbol boundaries when known (not 0)
  // The block's samples each hold for a sample period and are drawn as steps; a shaped
  // signal's are instants of a smooth waveform, drawn as a line through them.
  bool shaped = false;
  // The second row, below the first, when either is there.
  std::optional<SpectrumContent> spectrum;
  std::optional<EyeContent> eye;
  // The row below those, when it is there.
  std::optional<EyeContent> matchedEye;
};

// Writes the SVG document to the stream, which `label` names in messages. Throws as
// printTo (recording/checked_output.h) does.
void drawModulationFigure(const FigureContent& content, std::FILE* stream,
                          const std::string& label);

}  // namespace qfcli
