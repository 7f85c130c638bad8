/*
 * Draws a flat spectrum at several sample rates into an in-memory SVG and searches its text for
 * the unit chosen.
 */
#include "cli/pictures/signal_panels.h"

#include <gtest/gtest.h>

#include "support/memory_file.h"

namespace qfcli {
namespace {

TEST(SignalPanels, TheSpectrumCountsInHzKHzOrMHz) {
  struct Case {
    std::optional<double> sampleRate;
    std::string axisTitle;
    std::string tick;  // a tick label, in the unit
  };
  // Each tick lies within half the sample rate: 48000 reaches 24 kHz, so 20 is shown.
  const Case cases[] = {
      {std::nullopt, "frequency (cycles a sample)", ">0.4<"},
      {800.0, "frequency (Hz)", ">400<"},
      {48000.0, "frequency (kHz)", ">20<"},
      {2e6, "frequency (MHz)", ">0.5<"},
  };
  for (const Case& c : cases) {
    qftest::MemoryFile file;
    {
      // The inner scope destroys the document before the file's contents are read.
      SvgDocument svg(file.file, "spectrum.svg", 600, 600);
      SpectrumContent spectrum;
      spectrum.sampleRate = c.sampleRate;
      spectrum.segments = 1;
      spectrum.curves.push_back({"rect pulse", std::vector<double>(64, 1.0), false});
      drawSpectrum(svg, Box{80, 80, 400, 400}, spectrum);
      svg.finish();
    }
    const std::string text = file.contents();
    // The angle brackets match a whole label, so 1400 cannot pass for 400.
    EXPECT_NE(text.find(">" + c.axisTitle + "<"), std::string::npos) << c.axisTitle;
    EXPECT_NE(text.find(c.tick), std::string::npos) << c.axisTitle;
  }
}

}  // namespace
}  // namespace qfcli
