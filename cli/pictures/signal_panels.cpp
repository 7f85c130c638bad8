/*
 * Draws the spectrum and eye panels into a box the caller has placed. Both functions first scan
 * the data for its largest value, fix the axis range from it and draw the axes, and only then the
 * curves, so a panel without usable data still shows its frame, its title and a note. Non-finite
 * values take no part in the ranges.
 */
#include "cli/pictures/signal_panels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qfcli {
namespace {

constexpr double DYNAMIC_RANGE_DB = 80;
constexpr const char* CURVE_COLOUR = "#1f5fb4";
constexpr const char* REFERENCE_COLOUR = "#8c8c8c";
constexpr const char* EYE_COLOUR = "#1f5fb4";

void panelTitle(SvgDocument& svg, const Box& box, const std::string& title) {
  svg.text(box.left + box.width / 2, box.top - 10, title,
           "font-size=\"14\" font-weight=\"bold\" fill=\"#222\" text-anchor=\"middle\"");
}

void note(SvgDocument& svg, const Box& box, const std::string& text) {
  svg.text(box.left + 8, box.top + 16, text, "font-size=\"11\" fill=\"#666\"");
}

}  // namespace

// The caller passes the largest frequency on the axis, half the sample rate: 24000 gives kHz, so a
// rate of 48000 spans -24 to 24.
FrequencyUnit frequencyUnit(double highestHz) {
  if (highestHz >= 1e6) return {"MHz", 1e6};
  if (highestHz >= 1e3) return {"kHz", 1e3};
  return {"Hz", 1.0};
}

void drawSpectrum(SvgDocument& svg, const Box& box, const SpectrumContent& spectrum) {
  // The density per hertz when the rate is known, else per cycle a sample.
  const double rate = spectrum.sampleRate.value_or(1.0);
  // Minus infinity marks that no positive, finite density was found; the axis then falls back to a
  // top of 0 dB and the curves are skipped.
  double peak = -std::numeric_limits<double>::infinity();
  for (const SpectrumCurve& curve : spectrum.curves) {
    for (const double d : curve.density) {
      if (d > 0 && std::isfinite(d)) peak = std::max(peak, 10 * std::log10(d / rate));
    }
  }
  // Rounds up to a multiple of 10 with at least 5 dB of headroom: a peak of -3.2 gives ceil(0.18)
  // * 10 = 10, and the axis then runs from -80 to 10.
  const double top = std::isfinite(peak) ? std::ceil((peak + 5) / 10) * 10 : 0;
  const double bottom = top - DYNAMIC_RANGE_DB - 10;
  // The axis counts in the unit that keeps its tick labels short; the density stays per hertz.
  const FrequencyUnit unit =
      spectrum.sampleRate ? frequencyUnit(0.5 * rate) : FrequencyUnit{"", 1.0};
  const double span = rate / unit.hertz;
  const Axis x{-0.5 * span, 0.5 * span,
               spectrum.sampleRate ? "frequency (" + std::string(unit.name) + ")"
                                   : "frequency (cycles a sample)",
               false};
  drawAxes(svg, box, x,
           Axis{bottom, top, spectrum.sampleRate ? "PSD (dB a Hz)" : "PSD (dB a cycle a sample)",
                false});
  panelTitle(svg, box,
             "power spectral density (Welch, " + std::to_string(spectrum.segments) + " segments)");
  if (!std::isfinite(peak)) {
    note(svg, box, "too few samples for a spectrum");
    return;
  }
  const LinearScale toX(x.low, x.high, box.left, box.left + box.width);
  const LinearScale toY(bottom, top, box.top + box.height, box.top);
  std::vector<const SpectrumCurve*> order;
  for (const SpectrumCurve& curve : spectrum.curves) order.push_back(&curve);
  // Reference curves go first so that the others are painted over them; the stable partition keeps
  // the given order within both groups. The legend below still follows the original order.
  std::stable_partition(order.begin(), order.end(),
                        [](const SpectrumCurve* curve) { return curve->reference; });
  for (const SpectrumCurve* curve : order) {
    const size_t bins = curve->density.size();
    const size_t zeroBin = bins / 2;  // the bins run from -rate/2 up, 0 Hz in the middle
    svg.beginPolyline();
    for (size_t b = 0; b < bins; ++b) {
      // With 8 bins the zero bin is 4 and the positions run from -0.5 to 0.375 cycles a sample,
      // which the span then turns into the axis unit.
      const double cycles =
          (static_cast<double>(b) - static_cast<double>(zeroBin)) / static_cast<double>(bins);
      const double d = curve->density[b];
      // A density of zero has no logarithm, so it is drawn on the floor of the plot, as is a NaN,
      // which fails the comparison.
      const double db = d > 0 ? 10 * std::log10(d / rate) : bottom;
      svg.polylinePoint(toX(cycles * span), toY(std::clamp(db, bottom, top)));
    }
    svg.endPolyline(curve->reference ? "fill=\"none\" stroke=\"" + std::string(REFERENCE_COLOUR) +
                                           "\" stroke-width=\"1.2\" stroke-dasharray=\"5 3\""
                                     : "fill=\"none\" stroke=\"" + std::string(CURVE_COLOUR) +
                                           "\" stroke-width=\"1.4\" stroke-linejoin=\"round\"");
  }
  // The legend, one line a curve, inside the top right corner.
  double legendY = box.top + 18;
  for (const SpectrumCurve& curve : spectrum.curves) {
    const double left = box.left + box.width - 200;
    svg.line(left, legendY, left + 18, legendY,
             "stroke=\"" + std::string(curve.reference ? REFERENCE_COLOUR : CURVE_COLOUR) +
                 "\" stroke-width=\"2\"" + (curve.reference ? " stroke-dasharray=\"5 3\"" : ""));
    svg.text(left + 23, legendY + 4, curve.name, "font-size=\"12\" fill=\"#222\"");
    legendY += 18;
  }
}

void drawEye(SvgDocument& svg, const Box& box, const EyeContent& eye) {
  const size_t period = eye.samplesPerSymbol;
  const Axis x{0, 2, "time (symbol periods)", false};
  double largest = 0;
  for (const double v : eye.inPhase) {
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  }
  const double range = largest > 0 ? largest * 1.15 : 1.0;
  drawAxes(svg, box, x, Axis{-range, range, "in-phase (I)", false});
  panelTitle(svg, box, eye.name + " (" + std::to_string(eye.traces) + " traces)");
  // Checked after the axes are drawn and before the period is used as a divisor.
  if (eye.traces == 0 || period == 0) {
    note(svg, box, "too few samples for an eye diagram");
    return;
  }
  const LinearScale toX(0, 2, box.left, box.left + box.width);
  const LinearScale toY(-range, range, box.top + box.height, box.top);
  for (size_t t = 0; t < eye.traces; ++t) {
    // Traces start one period apart but last two, so neighbours overlap by a period. With a period
    // of 4, first at 2 and no shift, trace 0 covers samples 2 to 10 and trace 1 samples 6 to 14.
    const size_t start = eye.first + t * period;
    svg.beginPolyline();
    // A trace ends at two periods or at the end of the data, whichever comes first. The shift is
    // in samples and moves the trace along the time axis: at 0.5 and a period of 4, the last index
    // is 7.
    for (size_t i = 0; static_cast<double>(i) + eye.shift <= static_cast<double>(2 * period) &&
                       start + i < eye.inPhase.size();
         ++i) {
      const double value = eye.inPhase[start + i];
      if (!std::isfinite(value)) continue;
      svg.polylinePoint(toX((static_cast<double>(i) + eye.shift) / static_cast<double>(period)),
                        toY(value));
    }
    // The low opacity lets overlapping traces add up, so paths that many symbols take look darker.
    svg.endPolyline("fill=\"none\" stroke=\"" + std::string(EYE_COLOUR) +
                    "\" stroke-width=\"1\" stroke-opacity=\"0.18\"");
  }
  // The symbol instants.
  for (const double instant : {0.5, 1.5}) {
    svg.line(toX(instant), box.top, toX(instant), box.top + box.height,
             "stroke=\"#d1495b\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  }
}

}  // namespace qfcli
