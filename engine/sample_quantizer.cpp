#include "engine/sample_quantizer.h"

#include <cmath>

namespace qfengine {
namespace {

enum class Part { fits, clipped, nan };

// One part as an integer of +-full; a value below full + 1 in magnitude is rounded first,
// so that lrint never sees a value beyond the range of long.
Part quantizePart(double value, double scale, int32_t full, int32_t& out) {
  const double scaled = value * scale;
  if (std::isnan(scaled)) {
    out = 0;
    return Part::nan;
  }
  if (std::fabs(scaled) < full + 1.0) {
    const long rounded = std::lrint(scaled);
    if (rounded >= -full && rounded <= full) {
      out = static_cast<int32_t>(rounded);
      return Part::fits;
    }
  }
  out = scaled > 0 ? full : -full;
  return Part::clipped;
}

}  // namespace

std::optional<double> peakScale(int32_t fullScale, double peak) {
  const double scale = fullScale / peak;
  if (!(std::isfinite(scale) && scale > 0.0)) return std::nullopt;
  return scale;
}

template <typename Int>
void quantizeSamples(std::span<const double> interleaved, double scale, Int* out,
                     QuantizeCounts& counts) {
  constexpr int32_t full = fullScale<Int>();
  for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
    int32_t re = 0;
    int32_t im = 0;
    const Part rePart = quantizePart(interleaved[i], scale, full, re);
    const Part imPart = quantizePart(interleaved[i + 1], scale, full, im);
    out[i] = static_cast<Int>(re);
    out[i + 1] = static_cast<Int>(im);
    ++counts.samples;
    if (rePart == Part::nan || imPart == Part::nan) {
      ++counts.nan;
    } else if (rePart == Part::clipped || imPart == Part::clipped) {
      ++counts.clipped;
    }
  }
}

template void quantizeSamples<int16_t>(std::span<const double>, double, int16_t*, QuantizeCounts&);
template void quantizeSamples<int8_t>(std::span<const double>, double, int8_t*, QuantizeCounts&);

}  // namespace qfengine
