/*
 * Renders a FigureContent as one SVG of fixed size. drawModulationFigure writes the headings, then
 * drawConstellation and drawTraces add their panels to the same SvgDocument, and finish gives the
 * text. Both panels work alike: find the largest finite value, make a range symmetric about zero,
 * draw the axes, then map data to pixels with a LinearScale per axis. Values that are not finite
 * neither widen a range nor get drawn. SVG paints in document order, so whatever is added later
 * covers what came before.
 */
#include "cli/modulation_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/plot_axes.h"
#include "cli/svg_document.h"

namespace qfcli {
namespace {

constexpr double WIDTH = 1140;
constexpr double HEIGHT = 560;
// Square, so that one range used on both axes gives equal scales and a circle of points stays
// round.
constexpr Box CONSTELLATION_BOX{80, 96, 400, 400};
constexpr Box TRACE_BOX{590, 96, 510, 400};
// Points beyond this are drawn without labels: they could not be read anyway, and finding
// the closest pair takes a time that grows with the square of the count.
constexpr size_t MAX_LABELLED_POINTS = 1024;
// Labels that would have to be smaller than this are left out altogether.
constexpr double MIN_LABEL_FONT = 5.5;
constexpr double MAX_LABEL_FONT = 12;
constexpr const char* I_COLOUR = "#1f5fb4";
constexpr const char* Q_COLOUR = "#d1495b";

// Four significant digits, so 0.70710678 reads as 0.7071.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

bool finite(const ConstellationPoint& point) {
  return std::isfinite(point.re) && std::isfinite(point.im);
}

// Half the width of a symmetric range that holds every value with a margin; 1 when there
// is nothing to hold.
double symmetricRange(double largest, double margin) {
  // The fallback also covers a largest of 0, which would otherwise make a range of no width.
  return largest > 0 && std::isfinite(largest) ? largest * margin : 1.0;
}

// The smallest distance in pixels between two of the points.
double closestPair(const std::vector<std::pair<double, double>>& pixels) {
  // Stays infinite for fewer than two points, so the caller supplies its own spacing then.
  double closest = INFINITY;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (size_t j = i + 1; j < pixels.size(); ++j) {
      closest = std::min(closest, std::hypot(pixels[i].first - pixels[j].first,
                                             pixels[i].second - pixels[j].second));
    }
  }
  return closest;
}

// The circle the points lie on, when they all have one magnitude (PSK, DPSK, OQPSK).
double commonRadius(const std::vector<ConstellationPoint>& points) {
  // Negative means that no finite point has been seen yet; the first one sets the radius the
  // others are compared with.
  double radius = -1;
  for (const ConstellationPoint& point : points) {
    if (!finite(point)) continue;
    const double magnitude = std::hypot(point.re, point.im);
    // The tolerance is absolute up to radius 1 and relative above it: 5e-9 at radius 5. Points (1,
    // 1) and (3, 1), with magnitudes 1.41 and 3.16, give 0, meaning no common circle.
    if (radius < 0) {
      radius = magnitude;
    } else if (std::fabs(magnitude - radius) > 1e-9 * std::max(1.0, radius)) {
      return 0;
    }
  }
  // Two points or fewer, or points all at the origin, get no circle.
  return radius > 0 && points.size() > 2 ? radius : 0;
}

void drawConstellation(SvgDocument& svg, const FigureContent& content) {
  const Box& box = CONSTELLATION_BOX;
  double largest = 0;
  for (const ConstellationPoint& point : content.points) {
    if (finite(point)) largest = std::max({largest, std::fabs(point.re), std::fabs(point.im)});
  }
  // Room for the circle the points lie on, when there is one.
  const double radius = commonRadius(content.points);
  // The margins are already in the argument, hence the factor 1.0. Four points at (±0.7071,
  // ±0.7071) give 0.919 from the coordinates but 1.12 from the circle of radius 1, so the circle
  // decides and stays inside the box.
  const double range = symmetricRange(std::max(largest * 1.3, radius * 1.12), 1.0);
  drawAxes(svg, box, Axis{-range, range, "in-phase (I)", false},
           Axis{-range, range, "quadrature (Q)", false});
  svg.text(box.left + box.width / 2, box.top - 10, content.constellationTitle,
           "font-size=\"14\" font-weight=\"bold\" fill=\"#222\" text-anchor=\"middle\"");
  const LinearScale toX(-range, range, box.left, box.left + box.width);
  // Runs from the bottom edge to the top because SVG's y grows downwards.
  const LinearScale toY(-range, range, box.top + box.height, box.top);

  if (radius > 0) {
    // The difference of two mapped positions turns the radius into pixels: with a range of 1.12
    // over 400 pixels, radius 1 becomes about 179.
    svg.circle(toX(0), toY(0), toX(radius) - toX(0),
               "fill=\"none\" stroke=\"#b8b8b8\" stroke-dasharray=\"4 4\"");
  }
  // Holds one entry for each finite point, in the order of content.points; the drawing loop relies
  // on that.
  std::vector<std::pair<double, double>> pixels;
  for (const ConstellationPoint& point : content.points) {
    if (finite(point)) pixels.emplace_back(toX(point.re), toY(point.im));
  }
  // Label sizes that keep neighbouring labels apart.
  double font = 0;
  // The longest bit label decides the width that every label must fit.
  size_t bitCount = 0;
  for (const ConstellationPoint& point : content.points)
    bitCount = std::max(bitCount, point.bits.size());
  if (pixels.size() <= MAX_LABELLED_POINTS) {
    // A lone point has no neighbour; 60 pixels lets it reach the largest font. Coinciding points
    // give 0, which turns the labels off.
    const double spacing = pixels.size() > 1 ? closestPair(pixels) : 60.0;
    font = std::min(MAX_LABEL_FONT, spacing * 0.3);
    // Takes a character as 0.62 of the font size wide and lets a label fill 85% of the spacing.
    // With 20 pixels and 8 bits this gives 17 / 4.96 = 3.4, below the minimum, so no labels; with
    // 40 pixels and 4 bits it gives 13.7 and the cap of 12 holds.
    if (bitCount > 0)
      font = std::min(font, spacing * 0.85 / (0.62 * static_cast<double>(bitCount)));
    if (font < MIN_LABEL_FONT) font = 0;
  }
  if (font == 0 && !pixels.empty()) {
    svg.text(box.left + 8, box.top + 16, "too close to label: hover over a point for its index",
             "font-size=\"11\" fill=\"#666\"");
  }
  // The dot shrinks with the labels but stays between 2 and 4 pixels.
  const double dot = font > 0 ? std::clamp(font * 0.35, 2.0, 4.0) : 2.0;
  size_t next = 0;
  for (const ConstellationPoint& point : content.points) {
    if (!finite(point)) continue;
    // Advances only for finite points, in step with the loop that filled pixels.
    const auto [x, y] = pixels[next++];
    std::string title = "index " + std::to_string(point.index);
    if (!point.bits.empty()) title += ", bits " + point.bits;
    title += ": (" + number(point.re) + ", " + number(point.im) + ")";
    // The title carries index, bits and value, so a point can still be identified when labels are
    // off.
    svg.beginGroup(title);
    svg.circle(x, y, dot, "fill=\"#1f5fb4\"");
    if (font > 0) {
      svg.text(x, y - dot - 2, std::to_string(point.index),
               "font-size=\"" + pixel(font) + "\" fill=\"#222\" text-anchor=\"middle\"");
      if (!point.bits.empty()) {
        // Text is placed by its baseline, so the bits go down by nearly a whole font size to clear
        // the dot.
        svg.text(x, y + dot + font * 0.95, point.bits,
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
  // The shorter trace sets the length, so that both can be indexed up to count.
  const size_t count = std::min(content.inPhase.size(), content.quadrature.size());
  double largest = 0;
  for (size_t n = 0; n < count; ++n) {
    for (double value : {content.inPhase[n], content.quadrature[n]}) {
      if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
    }
  }
  // The 35% margin leaves about 52 pixels above the highest peak, enough for the legend, which
  // ends 27 pixels below the top.
  const double range = symmetricRange(largest, 1.35);
  // With no samples, count - 1 would wrap round to a huge unsigned value.
  const double lastIndex = count > 1 ? static_cast<double>(count - 1) : 1.0;
  // Half a period extra at each end, so that the first and last steps are drawn at full width.
  const Axis x{-0.5, lastIndex + 0.5, "sample index", true};
  drawAxes(svg, box, x, Axis{-range, range, "amplitude", false});
  svg.text(box.left + box.width / 2, box.top - 10, content.traceTitle,
           "font-size=\"14\" font-weight=\"bold\" fill=\"#222\" text-anchor=\"middle\"");
  const LinearScale toX(x.low, x.high, box.left, box.left + box.width);
  const LinearScale toY(-range, range, box.top + box.height, box.top);

  // The first test also guards the division against 0. Beyond 200 symbols the boundary lines are
  // left out.
  if (content.samplesPerSymbol > 1 && count / content.samplesPerSymbol <= 200) {
    for (size_t n = content.samplesPerSymbol; n < count; n += content.samplesPerSymbol) {
      // Lies between two samples: with 8 samples per symbol the first line is at 7.5, where sample
      // 7 ends and sample 8 begins.
      const double px = toX(static_cast<double>(n) - 0.5);
      svg.line(px, box.top, px, box.top + box.height,
               "stroke=\"#c9c9c9\" stroke-dasharray=\"3 3\"");
    }
  }
  // Markers shrink above 64 samples and vanish above 160.
  const double marker = count <= 64 ? 2.6 : (count <= 160 ? 1.6 : 0.0);
  const std::pair<const std::vector<double>*, const char*> traces[] = {
      {&content.inPhase, I_COLOUR}, {&content.quadrature, Q_COLOUR}};
  for (const auto& [values, colour] : traces) {
    // Each sample holds its value for one sample period, centred on its index.
    std::vector<std::pair<double, double>> steps;
    std::vector<std::pair<double, double>> samples;
    for (size_t n = 0; n < count; ++n) {
      const double value = (*values)[n];
      const double centre = static_cast<double>(n);
      if (!std::isfinite(value)) continue;
      // Two points per sample make the flat step; the next sample starts at the same x, so the
      // polyline joins them with a vertical edge.
      steps.emplace_back(toX(centre - 0.5), toY(value));
      steps.emplace_back(toX(centre + 0.5), toY(value));
      samples.emplace_back(toX(centre), toY(value));
    }
    svg.polyline(steps, "fill=\"none\" stroke=\"" + std::string(colour) +
                            "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"");
    if (marker > 0) {
      for (const auto& [px, py] : samples) {
        svg.circle(px, py, marker, "fill=\"" + std::string(colour) + "\"");
      }
    }
  }
  // The legend, inside the top right corner, where the range leaves room above the traces.
  const double legendY = box.top + 16;
  const double legendLeft = box.left + box.width - 222;
  // Drawn after the traces, so that its nearly opaque background keeps the legend readable over
  // them. It spans x from 870 to 1092, inside the panel's right edge at 1100.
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

// The order of points in the content decides which dots and labels lie on top where they overlap.
std::string drawModulationFigure(const FigureContent& content) {
  SvgDocument svg(WIDTH, HEIGHT);
  svg.text(WIDTH / 2, 28, content.title,
           "font-size=\"19\" font-weight=\"bold\" fill=\"#111\" text-anchor=\"middle\"");
  svg.text(WIDTH / 2, 50, content.subtitle,
           "font-size=\"13\" fill=\"#444\" text-anchor=\"middle\"");
  drawConstellation(svg, content);
  drawTraces(svg, content);
  return svg.finish();
}

}  // namespace qfcli
