#include "cli/pictures/ber_figure.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cli/pictures/fitted_title.h"
#include "cli/pictures/plot_axes.h"
#include "cli/pictures/svg_document.h"

namespace qfcli {
namespace {

constexpr double WIDTH = 760;
constexpr double HEIGHT = 560;
constexpr double TITLE_FONT = 17;
constexpr double TITLE_MARGIN = 20;
constexpr Box CURVE_BOX{90, 80, 620, 400};
constexpr const char* MEASURED_COLOUR = "#1f5fb4";
constexpr const char* THEORY_COLOUR = "#d1495b";
// The theory is drawn as a line through this many values across the range.
constexpr int THEORY_STEPS = 100;
// The lowest decade drawn when nothing lower was measured or predicted.
constexpr double FLOOR_RATE = 1e-7;
// A point's marker radius, its interval's cap half-width and the length of a bound's arrow.
constexpr double MARKER = 3.2;
constexpr double CAP = 6;
constexpr double BOUND_ARROW = 16;

std::string percent(double confidence) {
  char text[16];
  std::snprintf(text, sizeof text, "%g%%", confidence * 100);
  return text;
}

}  // namespace

void drawBerFigure(const BerFigureContent& content, std::FILE* stream, const std::string& label) {
  SvgDocument svg(stream, label, WIDTH, HEIGHT);
  drawCanvasTitle(svg, WIDTH / 2, WIDTH - 2 * TITLE_MARGIN, 28, content.title, TITLE_FONT,
                  content.subtitle);

  double first = std::numeric_limits<double>::infinity();
  double last = -std::numeric_limits<double>::infinity();
  // The lowest rate measured, or the bound of a point with no error: the axis ends within a
  // decade below it, and the theory is clipped there rather than stretching the axis.
  double lowest = 0.5;
  for (const BerFigurePoint& p : content.points) {
    first = std::min(first, p.ebN0Db);
    last = std::max(last, p.ebN0Db);
    const double shown = p.ber > 0 ? p.ber : p.high;
    if (shown > 0 && std::isfinite(shown)) lowest = std::min(lowest, shown);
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
    // With no measured point the theory alone sets the range, down to the floor.
    if (content.points.empty()) {
      for (const auto& [db, value] : theory) lowest = std::min(lowest, std::max(value, FLOOR_RATE));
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
    for (size_t i = 0; i < theory.size(); ++i) {
      const auto [db, value] = theory[i];
      if (value >= bottom) {
        svg.polylinePoint(toX(db), toY(value));
      } else if (i > 0 && theory[i - 1].second > bottom) {
        // The line ends where it crosses the axis's bottom, found on the logarithmic scale.
        const auto [db0, value0] = theory[i - 1];
        const double share = std::log10(value0 / bottom) / (std::log10(value0) - std::log10(value));
        svg.polylinePoint(toX(db0 + (db - db0) * share), toY(bottom));
      }
    }
    svg.endPolyline("fill=\"none\" stroke=\"" + std::string(THEORY_COLOUR) +
                    "\" stroke-width=\"1.8\"" +
                    (content.theoryIsBound ? " stroke-dasharray=\"6 4\"" : ""));
  }
  const std::string stroke = "stroke=\"" + std::string(MEASURED_COLOUR) + "\" stroke-width=\"1.6\"";
  // An upper bound: a cap at the interval's top with an arrow down from it.
  const auto drawBound = [&svg, &stroke](double px, double top, double arrow) {
    svg.line(px - CAP, top, px + CAP, top, stroke);
    svg.line(px, top, px, top + arrow, stroke);
    svg.beginPolyline();
    svg.polylinePoint(px - 4, top + arrow - 5);
    svg.polylinePoint(px, top + arrow);
    svg.polylinePoint(px + 4, top + arrow - 5);
    svg.endPolyline("fill=\"none\" " + stroke);
  };
  bool anyBound = false;
  for (const BerFigurePoint& p : content.points) {
    anyBound = anyBound || !(p.ber > 0);
    const double px = toX(p.ebN0Db);
    const double top = toY(std::max(p.high, bottom));
    char title[160];
    if (p.ber > 0) {
      std::snprintf(title, sizeof title, "Eb/N0 %g dB: BER %.3g, %s interval %.3g to %.3g",
                    p.ebN0Db, p.ber, percent(content.confidence).c_str(), p.low, p.high);
    } else {
      std::snprintf(title, sizeof title, "Eb/N0 %g dB: no error, BER below %.3g (%s bound)",
                    p.ebN0Db, p.high, percent(content.confidence).c_str());
    }
    svg.beginGroup(title);
    if (p.ber > 0) {
      // The hollow marker first and the interval over it: its caps, wider than the marker,
      // show even an interval narrower than the marker is tall.
      const double base = toY(std::max(p.low, bottom));
      svg.circle(px, toY(p.ber), MARKER, "fill=\"white\" " + stroke);
      svg.line(px, top, px, base, stroke);
      svg.line(px - CAP, top, px + CAP, top, stroke);
      svg.line(px - CAP, base, px + CAP, base, stroke);
    } else {
      drawBound(px, top, BOUND_ARROW);
    }
    svg.endGroup();
  }

  // The legend, inside the top right corner, where the rates are highest only at the left.
  const double legendLeft = CURVE_BOX.left + CURVE_BOX.width - 262;
  const double legendTop = CURVE_BOX.top + 8;
  const double rows = 1 + (theory.empty() ? 0 : 1) + (anyBound ? 1 : 0);
  svg.rect(legendLeft - 8, legendTop - 4, 262, 22 * rows + 4,
           "fill=\"white\" fill-opacity=\"0.85\" stroke=\"#d0d0d0\"");
  svg.circle(legendLeft + 9, legendTop + 9, MARKER, "fill=\"white\" " + stroke);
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
  if (anyBound) {
    const double rowTop = legendTop + 22 * (rows - 1);
    drawBound(legendLeft + 9, rowTop + 2, 14);
    svg.text(legendLeft + 24, rowTop + 13, "no error: upper bound of the interval",
             "font-size=\"12\" fill=\"#222\"");
  }
  svg.finish();
}

}  // namespace qfcli
