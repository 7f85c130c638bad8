#include "shaping/shaping_sink.h"

#include <algorithm>
#include <stdexcept>

#include "shaping/pulse_taps.h"

namespace qfshaping {
namespace {

std::vector<double> checkedTaps(const Pulse& pulse, int samplesPerSymbol, Branches branches) {
  if (pulse.shape == PulseShape::rect) {
    throw std::invalid_argument("the rectangular pulse is the block's own hold");
  }
  return pulseTaps(pulse, shapedSamplesPerSymbol(samplesPerSymbol, branches));
}

}  // namespace

int shapedSamplesPerSymbol(int samplesPerSymbol, Branches branches) {
  return branches == Branches::offsetQuadrature ? 2 * samplesPerSymbol : samplesPerSymbol;
}

ShapingSink::ShapingSink(const Pulse& pulse, int samplesPerSymbol, Branches branches,
                         qfengine::SampleSink& next)
    : next_(next),
      branches_(branches),
      delay_(pulseDelay(pulse, shapedSamplesPerSymbol(samplesPerSymbol, branches))),
      interpolator_(checkedTaps(pulse, samplesPerSymbol, branches), samplesPerSymbol) {}

void ShapingSink::write(std::span<const double> interleaved) {
  std::span<const double> input = interleaved;
  if (branches_ == Branches::offsetQuadrature) {
    // The first sample of a symbol carries its in-phase part, the second its quadrature
    // part (the first's quadrature part is still the previous symbol's).
    masked_.assign(interleaved.begin(), interleaved.end());
    for (size_t i = 0; i + 1 < masked_.size(); i += 2, ++parity_) {
      masked_[i + (parity_ % 2 == 0 ? 1 : 0)] = 0.0;
    }
    input = masked_;
  }
  out_.resize(input.size() / 2 * 2 * static_cast<size_t>(factor()));
  interpolator_.interpolate(input, out_.data());
  next_.write(out_);
}

void ShapingSink::flush() {
  // The convolution runs tapCount - factor samples past the last input's factor samples:
  // zero inputs give them, and the last is cut to its share.
  const auto factor = static_cast<size_t>(this->factor());
  const size_t tail = interpolator_.tapCount() - std::min(interpolator_.tapCount(), factor);
  const size_t zeros = (tail + factor - 1) / factor;
  const std::vector<double> silence(2 * zeros, 0.0);
  out_.resize(2 * zeros * factor);
  interpolator_.interpolate(silence, out_.data());
  next_.write(std::span<const double>(out_).first(2 * tail));
}

}  // namespace qfshaping
