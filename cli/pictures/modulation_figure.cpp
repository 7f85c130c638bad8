/*
 * Lays out one SVG page of fixed pixel boxes and fills it panel by panel. drawModulationFigure
 * settles the page height from the optional panels that are present, then writes the title, the
 * constellation, the traces and the signal panels it was given, and finishes the document last.
 * The panels share only the SvgDocument and write to it in paint order, so later shapes cover
 * earlier ones. The constellation measures its points before it draws, since the axis range, the
 * circle and the choice between labels, tooltips and plain dots depend on that pass.
 */
#include "cli/pictures/modulation_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/pictures/fitted_title.h"
#include "cli/pictures/plot_axes.h"
#include "cli/pictures/svg_document.h"

namespace qfcli {
namespace {

constexpr double WIDTH = 1140;
constexpr double HEIGHT = 560;
constexpr Box CONSTELLATION_BOX{80, 96, 400, 400};
constexpr Box TRACE_BOX{590, 96, 510, 400};
// The second-row boxes start below HEIGHT, so they lie on the page only when drawModulationFigure
// has added a row to its height.
constexpr Box SPECTRUM_BOX{80, HEIGHT + 56, 400, 400};
constexpr Box EYE_BOX{590, HEIGHT + 56, 510, 400};
// Points beyond this are drawn without labels: they could not be read anyway, and finding
// the closest pair takes a time that grows with the square of the count.
constexpr size_t MAX_LABELLED_POINTS = 1024;
// Points beyond this are drawn without tooltips either, as one path.
constexpr size_t MAX_HOVER_POINTS = 4096;
// A label font that would come out smaller than this is dropped to 0, which drawConstellation
// reads as "no labels".
constexpr double MIN_LABEL_FONT = 5.5;
constexpr double MAX_LABEL_FONT = 12;
constexpr const char* I_COLOUR = "#1f5fb4";
constexpr const char* Q_COLOUR = "#d1495b";

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// Points that fail this test are skipped before they reach a scale, because a NaN or an infinity
// has no pixel position.
bool finite(const std::pair<double, double>& point) {
  return std::isfinite(point.first) && std::isfinite(point.second);
}

// Half the width of a symmetric range that holds every value with a margin; 1 when there
// is nothing to hold.
double symmetricRange(double largest, double margin) {
  // A range of 0 would give LinearScale equal ends and so a factor of 0, which puts every value on
  // one pixel; the fallback of 1 keeps the axes usable when all values are zero.
  return largest > 0 && std::isfinite(largest) ? largest * margin : 1.0;
}

// The smallest distance in pixels between two of the points.
double closestPair(const std::vector<std::pair<double, double>>& pixels) {
  // Stays infinite for fewer than two points, so the caller asks only when it has a pair. Two
  // points in the same place give 0, which in turn leaves no room for labels.
  double closest = INFINITY;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (size_t j = i + 1; j < pixels.size(); ++j) {
      closest = std::min(closest, std::hypot(pixels[i].first - pixels[j].first,
                                             pixels[i].second - pixels[j].second));
    }
  }
  return closest;
}

// What one pass over the points finds: the largest coordinate, the circle they lie on when
// they all have one magnitude (PSK, DPSK, OQPSK; else 0) and the count of finite points.
struct PointExtent {
  double largest = 0;
  double radius = 0;
  size_t finiteCount = 0;
};

// Compares each finite magnitude with that of the first finite point, where a radius of -1 means
// none has been seen yet. The tolerance is relative for radii above 1 and absolute below, so
// rounding in the coordinates does not break the circle.
PointExtent measurePoints(const PointTable& points) {
  PointExtent extent;
  double radius = -1;
  bool oneRadius = true;
  for (size_t i = 0; i < points.count; ++i) {
    const std::pair<double, double> point = points.position(i);
    if (!finite(point)) continue;
    ++extent.finiteCount;
    extent.largest = std::max({extent.largest, std::fabs(point.first), std::fabs(point.second)});
    const double magnitude = std::hypot(point.first, point.second);
    if (radius < 0) {
      radius = magnitude;
    } else if (std::fabs(magnitude - radius) > 1e-9 * std::max(1.0, radius)) {
      oneRadius = false;
    }
  }
  // Two points or fewer always share a circle or nearly do, so none is reported for them, nor for
  // points that all sit at the origin.
  extent.radius = oneRadius && radius > 0 && points.count > 2 ? radius : 0;
  return extent;
}

void drawConstellation(SvgDocument& svg, const FigureContent& content) {
  const Box& box = CONSTELLATION_BOX;
  const PointTable& points = content.points;
  const PointExtent extent = measurePoints(points);
  // Room for the circle the points lie on, when there is one, and for the received symbols
  // up to twice the points' reach (a stray one beyond is left out).
  double received = 0;
  for (const std::pair<double, double>& r : content.received) {
    if (finite(r)) received = std::max({received, std::fabs(r.first), std::fabs(r.second)});
  }
  // One far outlier must not shrink the constellation to a speck. With points reaching 1 and a
  // received symbol at 5, received becomes 2 and the range max(1.3, 1.12 * radius, 2.1) = 2.1; the
  // symbol at 5 then fails the range test below and is not drawn.
  if (extent.largest > 0) received = std::min(received, 2 * extent.largest);
  const double range =
      symmetricRange(std::max({extent.largest * 1.3, extent.radius * 1.12, received * 1.05}), 1.0);
  drawAxes(svg, box, Axis{-range, range, "in-phase (I)", false},
           Axis{-range, range, "quadrature (Q)", false});
  svg.text(box.left + box.width / 2, box.top - 10, content.constellationTitle,
           "font-size=\"14\" font-weight=\"bold\" fill=\"#222\" text-anchor=\"middle\"");
  const LinearScale toX(-range, range, box.left, box.left + box.width);
  // The low end maps to the box's bottom edge because SVG's y grows downwards.
  const LinearScale toY(-range, range, box.top + box.height, box.top);

  if (extent.radius > 0) {
    // The radius is a pixel length measured along x; it holds for y as well because the box is
    // square and both axes have the same range.
    svg.circle(toX(0), toY(0), toX(extent.radius) - toX(0),
               "fill=\"none\" stroke=\"#b8b8b8\" stroke-dasharray=\"4 4\"");
  }
  if (!content.received.empty()) {
    svg.beginDots();
    for (const std::pair<double, double>& r : content.received) {
      if (finite(r) && std::fabs(r.first) <= range && std::fabs(r.second) <= range) {
        svg.dot(toX(r.first), toY(r.second));
      }
    }
    svg.endDots("stroke=\"#8a8a8a\" stroke-opacity=\"0.5\" stroke-width=\"1.5\"");
  }
  // Past a few thousand points neither labels nor tooltips could be read: the points are
  // one path, a few bytes each.
  if (extent.finiteCount > MAX_HOVER_POINTS) {
    svg.text(box.left + 8, box.top + 16,
             std::to_string(extent.finiteCount) + " points: too many to label",
             "font-size=\"11\" fill=\"#666\"");
    svg.beginDots();
    for (size_t i = 0; i < points.count; ++i) {
      const std::pair<double, double> point = points.position(i);
      if (finite(point)) svg.dot(toX(point.first), toY(point.second));
    }
    svg.endDots("stroke=\"#1f5fb4\" stroke-width=\"2\"");
    return;
  }
  // Label sizes that keep neighbouring labels apart.
  double font = 0;
  if (extent.finiteCount <= MAX_LABELLED_POINTS) {
    std::vector<std::pair<double, double>> pixels;
    size_t bitCount = 0;
    for (size_t i = 0; i < points.count; ++i) {
      const std::pair<double, double> point = points.position(i);
      if (finite(point)) pixels.emplace_back(toX(point.first), toY(point.second));
      bitCount = std::max(bitCount, points.bits(i).size());
    }
    const double spacing = pixels.size() > 1 ? closestPair(pixels) : 60.0;
    // Two limits apply: the height of a label against the spacing, and the width of its bit string
    // at 0.62 of the font size a character. At a spacing of 20 pixels, 4 bits allow min(12, 6, 17
    // / 2.48 = 6.85) = 6, while 8 bits allow only 17 / 4.96 = 3.43, which is below MIN_LABEL_FONT
    // and turns the labels off.
    font = std::min(MAX_LABEL_FONT, spacing * 0.3);
    if (bitCount > 0)
      font = std::min(font, spacing * 0.85 / (0.62 * static_cast<double>(bitCount)));
    if (font < MIN_LABEL_FONT) font = 0;
  }
  if (font == 0 && extent.finiteCount > 0) {
    svg.text(box.left + 8, box.top + 16, "too close to label: hover over a point for its index",
             "font-size=\"11\" fill=\"#666\"");
  }
  // The dot grows with the font between 2 and 4 pixels: a font of 6 gives 2.1, a font of 12 gives
  // 4.2 and is held at 4.
  const double dot = font > 0 ? std::clamp(font * 0.35, 2.0, 4.0) : 2.0;
  for (size_t i = 0; i < points.count; ++i) {
    const auto [re, im] = points.position(i);
    if (!std::isfinite(re) || !std::isfinite(im)) continue;
    const double x = toX(re);
    const double y = toY(im);
    const std::string bits = points.bits(i);
    // The index is the one in the table, not a count of drawn points, so skipped non-finite points
    // leave gaps in the numbering.
    std::string title = "index " + std::to_string(i);
    if (!bits.empty()) title += ", bits " + bits;
    title += ": (" + number(re) + ", " + number(im) + ")";
    svg.beginGroup(title);
    svg.circle(x, y, dot, "fill=\"#1f5fb4\"");
    if (font > 0) {
      svg.text(x, y - dot - 2, std::to_string(i),
               "font-size=\"" + pixel(font) + "\" fill=\"#222\" text-anchor=\"middle\"");
      if (!bits.empty()) {
        svg.text(x, y + dot + font * 0.95, bits,
                 "font-size=\"" + pixel(font) +
                     "\" font-family=\"DejaVu Sans Mono, monospace\" fill=\"#8a4b00\" "
                     "text-anchor=\"middle\"");
      }
    }
    svg.endGroup();
  }
}

void drawTraces(SvgDocument& svg, const FigureContent& content) {
  const Box& box = TRACE_BOX;
  // Both traces are read with one index, so the shorter of the two sets the length.
  const size_t count = std::min(content.inPhase.size(), content.quadrature.size());
  double largest = 0;
  for (size_t n = 0; n < count; ++n) {
    for (double value : {content.inPhase[n], content.quadrature[n]}) {
      if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
    }
  }
  // The margin keeps the traces clear of the legend. The largest sample lies 200 - 200 / 1.35,
  // about 52 pixels, below the top of the 400-pixel box, and the legend ends at 27.
  const double range = symmetricRange(largest, 1.35);
  const double lastIndex = count > 1 ? static_cast<double>(count - 1) : 1.0;
  // Half a sample of room at both ends lets the first and the last held step show at full width.
  const Axis x{-0.5, lastIndex + 0.5, "sample index", true};
  drawAxes(svg, box, x, Axis{-range, range, "amplitude", false});
  svg.text(box.left + box.width / 2, box.top - 10, content.traceTitle,
           "font-size=\"14\" font-weight=\"bold\" fill=\"#222\" text-anchor=\"middle\"");
  const LinearScale toX(x.low, x.high, box.left, box.left + box.width);
  const LinearScale toY(-range, range, box.top + box.height, box.top);

  // The test for more than 1 comes first and also guards the division against 0. Beyond 200
  // symbols the boundaries are left out.
  if (content.samplesPerSymbol > 1 && count / content.samplesPerSymbol <= 200) {
    for (size_t n = content.samplesPerSymbol; n < count; n += content.samplesPerSymbol) {
      // A boundary falls between two samples, where a held step changes: with 4 samples a symbol
      // the lines stand at 3.5, 7.5 and so on.
      const double px = toX(static_cast<double>(n) - 0.5);
      svg.line(px, box.top, px, box.top + box.height,
               "stroke=\"#c9c9c9\" stroke-dasharray=\"3 3\"");
    }
  }
  const double marker = count <= 64 ? 2.6 : (count <= 160 ? 1.6 : 0.0);
  const std::pair<const std::vector<double>*, const char*> traces[] = {
      {&content.inPhase, I_COLOUR}, {&content.quadrature, Q_COLOUR}};
  for (const auto& [values, colour] : traces) {
    // A held sample keeps its value for one sample period, centred on its index.
    svg.beginPolyline();
    for (size_t n = 0; n < count; ++n) {
      const double value = (*values)[n];
      const double centre = static_cast<double>(n);
      if (!std::isfinite(value)) continue;
      if (content.shaped) {
        svg.polylinePoint(toX(centre), toY(value));
      } else {
        // Sample 2 runs from 1.5 to 2.5 and sample 3 starts at 2.5 with its own value, so the
        // polyline makes the vertical jump by itself. A non-finite sample adds no points, and the
        // line goes straight on to the next finite one.
        svg.polylinePoint(toX(centre - 0.5), toY(value));
        svg.polylinePoint(toX(centre + 0.5), toY(value));
      }
    }
    svg.endPolyline("fill=\"none\" stroke=\"" + std::string(colour) +
                    "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"");
    if (marker > 0) {
      for (size_t n = 0; n < count; ++n) {
        const double value = (*values)[n];
        if (!std::isfinite(value)) continue;
        svg.circle(toX(static_cast<double>(n)), toY(value), marker,
                   "fill=\"" + std::string(colour) + "\"");
      }
    }
  }
  // The legend, inside the top right corner, where the range leaves room above the traces.
  const double legendY = box.top + 16;
  const double legendLeft = box.left + box.width - 222;
  svg.rect(legendLeft - 8, box.top + 5, 222, 22,
           "fill=\"white\" fill-opacity=\"0.85\" stroke=\"#d0d0d0\"");
  double legendX = legendLeft;
  for (const auto& [name, colour] :
       {std::pair{"I (in-phase)", I_COLOUR}, std::pair{"Q (quadrature)", Q_COLOUR}}) {
    svg.line(legendX, legendY, legendX + 18, legendY,
             "stroke=\"" + std::string(colour) + "\" stroke-width=\"2.5\"");
    svg.text(legendX + 23, legendY + 4, name, "font-size=\"12\" fill=\"#222\"");
    legendX += 100;
  }
}

}  // namespace

void drawModulationFigure(const FigureContent& content, std::FILE* stream,
                          const std::string& label) {
  const bool signalRow = content.spectrum || content.eye;
  // The page grows by one row for the spectrum and the eye together and by another for the matched
  // eye, so the height must count the same rows that the boxes below use.
  const double rows = (signalRow ? 1 : 0) + (content.matchedEye ? 1 : 0);
  SvgDocument svg(stream, label, WIDTH, HEIGHT + rows * SIGNAL_ROW_HEIGHT);
  drawCanvasTitle(svg, WIDTH / 2, WIDTH - 40, 28, content.title, 19, content.subtitle);
  drawConstellation(svg, content);
  drawTraces(svg, content);
  if (content.spectrum) drawSpectrum(svg, SPECTRUM_BOX, *content.spectrum);
  if (content.eye) drawEye(svg, EYE_BOX, *content.eye);
  if (content.matchedEye) {
    // EYE_BOX already lies in the second row, so the matched eye moves down only when that row is
    // taken; alone it stands in the second row itself.
    Box box = EYE_BOX;
    if (signalRow) box.top += SIGNAL_ROW_HEIGHT;
    drawEye(svg, box, *content.matchedEye);
  }
  svg.finish();
}

}  // namespace qfcli
