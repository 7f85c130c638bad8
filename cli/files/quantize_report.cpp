/*
 * Turns the sink's counts into at most two lines on stderr, one for clipped samples and one for
 * NaNs, each left out when its count is 0.
 */
#include "cli/files/quantize_report.h"

#include <cstdio>
#include <string>

#include "cli/options/array_literal.h"

namespace qfcli {

void reportQuantizing(const qfengine::StreamSink& sink, const qfengine::SampleFormat& format,
                      double scale) {
  const qfengine::QuantizeCounts& counts = sink.counts();
  // Shared by both lines, so each count is set against the same total.
  const std::string of = " of " + std::to_string(counts.samples) + " samples ";
  const auto print = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (counts.clipped > 0) {
    print("qfmod: " + std::to_string(counts.clipped) + of + "clipped to +-" +
          std::to_string(format.fullScale) + " (--scale " + numberLiteral(scale) + ")");
  }
  if (counts.nan > 0)
    print("qfmod: " + std::to_string(counts.nan) + of + "held a NaN, written as 0");
}

}  // namespace qfcli
