#include "cli/pictures/ber_figure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/pictures/plot_axes.h"
#include "cli/pictures/svg_document.h"

namespace qfcli {
namespace {

constexpr double WIDTH = 760;
constexpr double HEIGHT = 560;
constexpr Box CURVE_BOX{90, 80, 620, 400};
constexpr const char* MEASURED_COLOUR = "#1f5fb4";
constexpr const char* THEORY_COLOUR = "#d1495b";
// The theory is drawn as a line through this many values across the range.
constexpr int THEORY_STEPS = 100;
// The lowest decade drawn when nothing lower was measured or predicted.
constexpr double FLOOR_RATE = 1e-7;

std::string percent(double confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%g%%", confidence * 100);
  return text;
}

}  // namespace

void drawBerFigure(const BerFigureContent& content, std::FILE* stream, const std::string& label) {
  SvgDocument svg(stream, label, WIDTH, HEIGHT);
  svg.text(WIDTH / 2, 28, content.title,
           "font-size=\"17\" font-weight=\"bold\" fill=\"#111\" text-anchor=\"middle\"");
  svg.text(WIDTH / 2, 50, content.subtitle,
           "font-size=\"13\" fill=\"#444\" text-anchor=\"middle\"");

  double first = std::numeric_limits<double>::infinity();
  double last = -std::numeric_limits<double>::infinity();
  double lowest = 0.5;
  for (const BerFigurePoint& p : content.points) {
    first = std::min(first, p.ebN0Db);
    last = std::max(last, p.ebN0Db);
    for (double v : {p.ber, p.high}) {
      if (v > 0 && std::isfinite(v)) lowest = std::min(lowest, v);
    }
  }
  if (!(first < last)) {
    first = std::isfinite(first) ? first - 1 : 0;
    last = first + 2;
  }
  std::vector<std::pair<double, double>> theory;
  if (content.theory) {
    for (int i = 0; i <= THEORY_STEPS; ++i) {
      const double db = first + (last - first) * i / THEORY_STEPS;
      const double value = content.theory(db);
      if (value > 0 && std::isfinite(value)) theory.emplace_back(db, value);
    }
    // The theory below the measured points is drawn down to one decade past them.
    for (const auto& [db, value] : theory) {
      if (value >= lowest / 10) lowest = std::min(lowest, value);
    }
  }
  if (!(lowest > 0)) lowest = FLOOR_RATE;
  const double bottom = std::pow(10.0, std::floor(std::log10(lowest)));
  const Axis x{first, last, "Eb/N0 (dB)", false};
  Axis y{bottom, 1.0, "bit-error rate", false};
  y.logarithmic = true;
  drawAxes(svg, CURVE_BOX, x, y);
  const AxisScale toX(x, CURVE_BOX.left, CURVE_BOX.left + CURVE_BOX.width);
  const AxisScale toY(y, CURVE_BOX.top + CURVE_BOX.height, CURVE_BOX.top);

  if (!theory.empty()) {
    svg.beginPolyline();
    for (const auto& [db, value] : theory) {
      if (value >= bottom) svg.polylinePoint(toX(db), toY(value));
    }
    svg.endPolyline("fill=\"none\" stroke=\"" + std::string(THEORY_COLOUR) +
                    "\" stroke-width=\"1.8\"" +
                    (content.theoryIsBound ? " stroke-dasharray=\"6 4\"" : ""));
  }
  for (const BerFigurePoint& p : content.points) {
    const double px = toX(p.ebN0Db);
    char title[128];
    std::snprintf(title, sizeof title, "Eb/N0 %g dB: BER %.3g, %s interval %.3g to %.3g", p.ebN0Db,
                  p.ber, percent(content.confidence).c_str(), p.low, p.high);
    svg.beginGroup(title);
    const double top = toY(std::max(p.high, bottom));
    const double base = toY(std::max(p.low, bottom));
    svg.line(px, top, px, base,
             "stroke=\"" + std::string(MEASURED_COLOUR) + "\" stroke-width=\"1.4\"");
    svg.line(px - 4, top, px + 4, top,
             "stroke=\"" + std::string(MEASURED_COLOUR) + "\" stroke-width=\"1.4\"");
    if (p.ber > 0) {
      svg.line(px - 4, base, px + 4, base,
               "stroke=\"" + std::string(MEASURED_COLOUR) + "\" stroke-width=\"1.4\"");
      svg.circle(px, toY(p.ber), 3.6, "fill=\"" + std::string(MEASURED_COLOUR) + "\"");
    }
    svg.endGroup();
  }

  // The legend, inside the top right corner, where the rates are highest only at the left.
  const double legendLeft = CURVE_BOX.left + CURVE_BOX.width - 262;
  const double legendTop = CURVE_BOX.top + 8;
  const double rows = theory.empty() ? 1 : 2;
  svg.rect(legendLeft - 8, legendTop - 4, 262, 22 * rows + 4,
           "fill=\"white\" fill-opacity=\"0.85\" stroke=\"#d0d0d0\"");
  svg.circle(legendLeft + 9, legendTop + 9, 3.6, "fill=\"" + std::string(MEASURED_COLOUR) + "\"");
  svg.text(legendLeft + 24, legendTop + 13,
           "measured, " + percent(content.confidence) + " interval",
           "font-size=\"12\" fill=\"#222\"");
  if (!theory.empty()) {
    const double rowY = legendTop + 31;
    svg.line(legendLeft, rowY, legendLeft + 18, rowY,
             "stroke=\"" + std::string(THEORY_COLOUR) + "\" stroke-width=\"2\"" +
                 (content.theoryIsBound ? " stroke-dasharray=\"6 4\"" : ""));
    svg.text(legendLeft + 24, rowY + 4,
             content.theoryIsBound ? "theory: union bound" : "theory: exact",
             "font-size=\"12\" fill=\"#222\"");
  }
  svg.finish();
}

}  // namespace qfcli
