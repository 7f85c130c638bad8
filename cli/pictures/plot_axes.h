// A framed plot area with linear axes (tick positions at 1, 2 or 5 times a power of ten) or
// logarithmic ones (a tick a decade), tick labels, grid lines and axis titles.
#pragma once

#include <string>
#include <vector>

#include "cli/pictures/svg_document.h"

namespace qfcli {

struct Box {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

struct Axis {
  double low = 0;
  double high = 1;
  std::string title;
  bool wholeTicks = false;   // ticks on whole numbers only (sample indices)
  bool logarithmic = false;  // the y axis: low and high (both above 0) span decades
};

// Maps data values to pixels along one side of a box.
class LinearScale {
 public:
  LinearScale(double low, double high, double pixelLow, double pixelHigh);
  double operator()(double value) const;

 private:
  double low_;
  double pixelLow_;
  double factor_;
};

// The pixel scale of an axis along one side of a box: over the values, or over their
// logarithms for a logarithmic axis (a value at or below 0 then lies beyond the low end).
class AxisScale {
 public:
  AxisScale(const Axis& axis, double pixelLow, double pixelHigh);
  double operator()(double value) const;

 private:
  bool logarithmic_;
  LinearScale scale_;
};

// About `target` ticks in [low, high], evenly spaced by 1, 2 or 5 times a power of ten.
std::vector<double> niceTicks(double low, double high, int target, bool wholeTicks);
// A tick value written with no more decimals than its spacing needs ("0.5", "-1", "0").
std::string tickLabel(double value, double spacing);

// The grid, the frame, the ticks with their labels and both axis titles.
void drawAxes(SvgDocument& svg, const Box& box, const Axis& x, const Axis& y);

}  // namespace qfcli
