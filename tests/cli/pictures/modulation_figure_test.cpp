#include "cli/pictures/modulation_figure.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/memory_file.h"

namespace qfcli {
namespace {

// The number of points of the in-phase trace's polyline.
size_t inPhaseVertices(bool shaped) {
  FigureContent content;
  content.inPhase = {0.1, 0.7, 1.0, 0.6, -0.2, -0.9};
  content.quadrature = std::vector<double>(6, 0.0);
  content.samplesPerSymbol = 3;
  content.shaped = shaped;
  qftest::MemoryFile file;
  drawModulationFigure(content, file.file, "figure.svg");
  const std::string svg = file.contents();
  const std::regex trace(R"re(<polyline points="([^"]*)" fill="none" stroke="#1f5fb4")re");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(svg, match, trace));
  const std::string points = match[1];
  return static_cast<size_t>(std::count(points.begin(), points.end(), ','));
}

TEST(ModulationFigure, HeldSamplesAreStepsAndAShapedSignalALine) {
  EXPECT_EQ(inPhaseVertices(false), 12u);  // each sample held over its period
  EXPECT_EQ(inPhaseVertices(true), 6u);    // a line through the instants
}

}  // namespace
}  // namespace qfcli
