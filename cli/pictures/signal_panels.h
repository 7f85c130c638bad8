// The plot's rows below the first, drawn when asked for: the power spectral density of the
// output (Welch's estimate, in dB) and eye diagrams of an in-phase part over two symbol
// periods, the output's and that after the receiver's matched filter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/pictures/plot_axes.h"
#include "cli/pictures/svg_document.h"

namespace qfcli {

struct SpectrumCurve {
  std::string name;
  std::vector<double> density;  // qfshaping::PowerSpectrum::density's bins
  bool reference = false;       // drawn dashed and grey, behind the others
};

struct SpectrumContent {
  std::vector<SpectrumCurve> curves;
  std::optional<double> sampleRate;  // output samples per second: the axis in Hz
  size_t segments = 0;               // of the first curve
};

struct EyeContent {
  std::string name = "eye diagram of I";  // the panel's title, before its count of traces
  std::vector<double> inPhase;            // the samples the traces are cut from
  size_t samplesPerSymbol = 0;            // output samples a symbol
  size_t first = 0;                       // where the first trace starts
  size_t traces = 0;
  // The time from a trace's start to its first sample, in samples: half of one puts the
  // instants of an odd count of samples a symbol at 0.5 and 1.5 periods.
  double shift = 0.0;
};

// The unit a frequency axis reaching `highestHz` counts in: Hz, kHz or MHz.
struct FrequencyUnit {
  std::string_view name;
  double hertz = 1.0;
};
FrequencyUnit frequencyUnit(double highestHz);

// The panels' height, the room the row takes below the first.
inline constexpr double SIGNAL_ROW_HEIGHT = 520;

void drawSpectrum(SvgDocument& svg, const Box& box, const SpectrumContent& spectrum);
void drawEye(SvgDocument& svg, const Box& box, const EyeContent& eye);

}  // namespace qfcli
