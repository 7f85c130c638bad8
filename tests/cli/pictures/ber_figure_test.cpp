#include "cli/pictures/ber_figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>

#include "support/memory_file.h"

namespace qfcli {
namespace {

std::string drawn(const BerFigureContent& content) {
  qftest::MemoryFile file;
  drawBerFigure(content, file.file, "figure.svg");
  return file.contents();
}

// The figure of two measured points and one with no error, under a theory that falls past
// 1e-20 at the range's end.
BerFigureContent threePoints() {
  BerFigureContent content;
  content.title = "4-PSK, bit input with Gray labels of 2 bits";
  content.points = {{0, 8e-2, 7.5e-2, 8.5e-2}, {4, 1.2e-3, 1.0e-3, 1.4e-3}, {8, 0, 0, 3e-5}};
  content.theory = [](double db) { return std::pow(10.0, -0.5 - 2.6 * db); };
  return content;
}

// The y pixel of each decade label ("1e-5" -> its y), from the axis's tick texts.
std::map<std::string, double> decadeLabels(const std::string& svg) {
  std::map<std::string, double> labels;
  const std::regex tick(
      R"re(<text x="[0-9.]+" y="([0-9.]+)"[^>]*text-anchor="end">(1e-\d+|0\.0?1|0\.1|1)</text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) {
    labels[(*it)[2]] = std::stod((*it)[1]);
  }
  return labels;
}

TEST(BerFigure, TheAxisEndsADecadeBelowTheLowestPointOrBoundAndClipsTheTheory) {
  const std::string svg = drawn(threePoints());
  const std::map<std::string, double> labels = decadeLabels(svg);
  // The bound 3e-5 is the lowest shown: the axis ends at 1e-5, not where the theory goes.
  EXPECT_EQ(labels.count("1e-5"), 1u) << svg;
  EXPECT_EQ(labels.count("1e-6"), 0u);
  // Every theory point lies inside the curve box (top 80, height 400).
  const std::regex polyline(R"re(<polyline points="([^"]*)"[^>]*stroke="#d1495b")re");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(svg, match, polyline));
  const std::string points = match[1];
  const std::regex pair(R"re(([-0-9.]+),([-0-9.]+))re");
  size_t count = 0;
  for (std::sregex_iterator it(points.begin(), points.end(), pair), end; it != end; ++it) {
    EXPECT_LE(std::stod((*it)[2]), 480.0 + 1e-9);
    ++count;
  }
  EXPECT_GT(count, 10u);
}

TEST(BerFigure, APointWithNoErrorIsAnUpperBoundAndIntervalsShowPastTheirMarkers) {
  const std::string svg = drawn(threePoints());
  const size_t bound = svg.find("<title>Eb/N0 8 dB: no error, BER below 3e-05 (95% bound)");
  ASSERT_NE(bound, std::string::npos) << svg;
  const std::string group = svg.substr(bound, svg.find("</g>", bound) - bound);
  EXPECT_EQ(group.find("<circle"), std::string::npos) << "no marker for a rate never measured";
  EXPECT_NE(group.find("<polyline"), std::string::npos) << "an arrow down from the bound";

  const size_t measured = svg.find("<title>Eb/N0 4 dB: BER 0.0012, 95% interval 0.001 to 0.0014");
  ASSERT_NE(measured, std::string::npos);
  const std::string point = svg.substr(measured, svg.find("</g>", measured) - measured);
  // The whisker runs from the interval's top to its bottom, the marker hollow over it.
  const std::regex whisker(R"re(<line x1="([0-9.]+)" y1="([0-9.]+)" x2="\1" y2="([0-9.]+)")re");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(point, match, whisker)) << point;
  EXPECT_GT(std::stod(match[3]) - std::stod(match[2]), 0.0);
  EXPECT_NE(point.find("fill=\"white\""), std::string::npos);
}

TEST(BerFigure, ALongTitleIsWrappedInsideTheCanvas) {
  BerFigureContent content = threePoints();
  content.title =
      "16-QAM, bit input with Gray labels of 4 bits, average power 1, root-raised-cosine pulse "
      "(roll-off 0.35, span 8 symbols)";
  const std::string svg = drawn(content);
  EXPECT_NE(svg.find(">16-QAM, bit input with Gray labels of 4 bits, average power 1,</text>"),
            std::string::npos)
      << svg.substr(0, 800);
  EXPECT_NE(svg.find(">root-raised-cosine pulse (roll-off 0.35, span 8 symbols)</text>"),
            std::string::npos);
}

}  // namespace
}  // namespace qfcli
