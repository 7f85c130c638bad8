/*
 * Turns value ranges into pixel positions, tick values and the drawn frame of a plot. drawAxes
 * builds an AxisScale for each side, takes linear ticks from niceTicks and their text from
 * tickLabel, and walks the decades itself for a logarithmic y axis. A logarithmic AxisScale is a
 * LinearScale over log10 of the values. Callers draw their data afterwards, over the grid, with
 * scales built from the same box and ranges; otherwise data and ticks would not line up.
 */
#include "cli/pictures/plot_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qfcli {
namespace {

constexpr int TICK_TARGET = 7;
constexpr double TICK_LENGTH = 5;
// Bounds the tick and decade loops, whatever range they are given.
constexpr int MAX_TICKS = 50;

}  // namespace

// The pixel ends may run backwards, which is how a y axis is turned upright: with -1 to 1 on 496
// to 96 the factor is -200 and 0 lands on 296. Equal data ends give a factor of 0 instead of a
// division by zero, so every value falls on pixelLow.
LinearScale::LinearScale(double low, double high, double pixelLow, double pixelHigh)
    : low_(low),
      pixelLow_(pixelLow),
      factor_(high != low ? (pixelHigh - pixelLow) / (high - low) : 0.0) {}

double LinearScale::operator()(double value) const {
  return pixelLow_ + (value - low_) * factor_;
}

namespace {

double scaled(const Axis& axis, double value) {
  return axis.logarithmic ? std::log10(value) : value;
}

// A decade's tick label: "1", "10", "0.01", else "1e-5".
std::string decadeLabel(int exponent) {
  char text[16];
  // 10^-2 to 10^3 are written out, so 3 gives "1000" and 4 gives "1e4".
  if (exponent >= -2 && exponent <= 3) {
    std::snprintf(text, sizeof text, "%g", std::pow(10.0, exponent));
  } else {
    std::snprintf(text, sizeof text, "1e%d", exponent);
  }
  return text;
}

}  // namespace

AxisScale::AxisScale(const Axis& axis, double pixelLow, double pixelHigh)
    : logarithmic_(axis.logarithmic),
      scale_(scaled(axis, axis.low), scaled(axis, axis.high), pixelLow, pixelHigh) {}

double AxisScale::operator()(double value) const {
  // The exponent -400 is below that of the smallest positive double, about -323, so a zero, a
  // negative value or a NaN lands beyond any positive one and still has a finite pixel position.
  if (logarithmic_) value = value > 0 ? std::log10(value) : -400.0;
  return scale_(value);
}

// Takes the smallest spacing of 1, 2, 5 or 10 times a power of ten that is not below the ideal
// one. For -1.3 to 1.3 and a target of 7 the ideal is 2.6 / 6 = 0.433, the spacing 0.5 and the
// ticks -1, -0.5, 0, 0.5 and 1.
std::vector<double> niceTicks(double low, double high, int target, bool wholeTicks) {
  std::vector<double> ticks;
  // Written as a negated conjunction so that a NaN also ends here; a target of 1 would divide by
  // zero below.
  if (!(std::isfinite(low) && std::isfinite(high) && high > low && target > 1)) return ticks;
  const double rough = (high - low) / (target - 1);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double spacing = power * 10;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (power * factor >= rough) {
      spacing = power * factor;
      break;
    }
  }
  if (wholeTicks) spacing = std::max(1.0, std::round(spacing));
  // The slack keeps a tick at the low end when rounding puts low / spacing just above a whole
  // number.
  const double first = std::ceil(low / spacing - 1e-9);
  for (int i = 0; i < MAX_TICKS; ++i) {
    // Multiplying from the index, not adding the spacing again and again, keeps rounding errors
    // from piling up.
    const double value = (first + i) * spacing;
    if (value > high + spacing * 1e-9) break;
    ticks.push_back(std::fabs(value) < spacing * 1e-9 ? 0.0 : value);
  }
  return ticks;
}

std::string tickLabel(double value, double spacing) {
  int decimals = 0;
  if (spacing > 0 && spacing < 1) {
    // A spacing of 0.5 gives ceil(0.301) = 1 decimal and 0.05 gives 2. The slack keeps an exact
    // power of ten from gaining a decimal through rounding.
    decimals = static_cast<int>(std::ceil(-std::log10(spacing) - 1e-9));
    if (decimals > 12) decimals = 12;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string label(text);
  // A value that rounds to zero prints as plain 0, not -0.00.
  if (label.find_first_not_of("-0.") == std::string::npos) return std::string(1, '0');
  return label;
}

void drawAxes(SvgDocument& svg, const Box& box, const Axis& x, const Axis& y) {
  const AxisScale toX(x, box.left, box.left + box.width);
  const AxisScale toY(y, box.top + box.height, box.top);
  const double bottom = box.top + box.height;
  const std::vector<double> xTicks = niceTicks(x.low, x.high, TICK_TARGET, x.wholeTicks);
  std::vector<double> yTicks;
  if (!y.logarithmic) yTicks = niceTicks(y.low, y.high, TICK_TARGET, y.wholeTicks);
  const double xSpacing = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1.0;
  const double ySpacing = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1.0;
  const char* grid = "stroke=\"#e4e4e4\" stroke-width=\"1\"";
  const char* tick = "stroke=\"#333\" stroke-width=\"1\"";
  const char* label = "font-size=\"12\" fill=\"#333\"";
  for (double value : xTicks) {
    const double px = toX(value);
    svg.line(px, box.top, px, bottom, grid);
    svg.line(px, bottom, px, bottom + TICK_LENGTH, tick);
    svg.text(px, bottom + TICK_LENGTH + 13, tickLabel(value, xSpacing),
             std::string(label) + " text-anchor=\"middle\"");
  }
  for (double value : yTicks) {
    const double py = toY(value);
    svg.line(box.left, py, box.left + box.width, py, grid);
    svg.line(box.left - TICK_LENGTH, py, box.left, py, tick);
    svg.text(box.left - TICK_LENGTH - 3, py + 4, tickLabel(value, ySpacing),
             std::string(label) + " text-anchor=\"end\"");
  }
  if (y.logarithmic && y.low > 0 && y.high > y.low) {
    // Rounding outwards takes in the partly visible decades. With y.low at 2.5e-6 the walk starts
    // at 1e-6: that decade is below the axis and gets no label, but its faint lines from 3e-6 to
    // 9e-6 are drawn.
    const int lowest = static_cast<int>(std::floor(std::log10(y.low)));
    const int highest = static_cast<int>(std::ceil(std::log10(y.high)));
    for (int exponent = lowest; exponent <= highest && exponent - lowest < MAX_TICKS; ++exponent) {
      const double decade = std::pow(10.0, exponent);
      // Faint lines at 2 to 9 times the decade, a full one with its label at the decade.
      for (int step = 2; step <= 9; ++step) {
        const double value = step * decade;
        if (value > y.low && value < y.high) {
          svg.line(box.left, toY(value), box.left + box.width, toY(value),
                   "stroke=\"#f0f0f0\" stroke-width=\"1\"");
        }
      }
      // Comes after the faint lines, since a decade outside the axis can still own some inside it.
      // The slack keeps decades that sit exactly on an end.
      if (decade < y.low * (1 - 1e-9) || decade > y.high * (1 + 1e-9)) continue;
      const double py = toY(decade);
      svg.line(box.left, py, box.left + box.width, py, grid);
      svg.line(box.left - TICK_LENGTH, py, box.left, py, tick);
      svg.text(box.left - TICK_LENGTH - 3, py + 4, decadeLabel(exponent),
               std::string(label) + " text-anchor=\"end\"");
    }
  }
  // The zero lines, when they fall inside.
  const char* zero = "stroke=\"#9a9a9a\" stroke-width=\"1\"";
  if (x.low < 0 && x.high > 0) svg.line(toX(0), box.top, toX(0), bottom, zero);
  if (!y.logarithmic && y.low < 0 && y.high > 0)
    svg.line(box.left, toY(0), box.left + box.width, toY(0), zero);
  // Drawn after the grid so that the frame covers the ends of its lines.
  svg.rect(box.left, box.top, box.width, box.height, "fill=\"none\" stroke=\"#333\"");
  svg.text(box.left + box.width / 2, bottom + 42, x.title,
           "font-size=\"13\" fill=\"#222\" text-anchor=\"middle\"");
  const double titleX = box.left - 52;
  const double titleY = box.top + box.height / 2;
  // The title is turned about its own anchor point, so it reads upwards and stays centred on the
  // box's height.
  svg.text(titleX, titleY, y.title,
           "font-size=\"13\" fill=\"#222\" text-anchor=\"middle\" transform=\"rotate(-90 " +
               pixel(titleX) + " " + pixel(titleY) + ")\"");
}

}  // namespace qfcli
