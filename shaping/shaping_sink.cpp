/*
 * Filters the block's samples with a pulse and passes the result on. ShapingSink sizes a buffer,
 * has PulseShaper fill it and hands it to the next sink. The filter's memory and the parity count
 * run on across writes, so pieces of any size join seamlessly; flush comes after the last write,
 * because it pushes zeros through that same memory.
 */
#include "shaping/shaping_sink.h"

#include <algorithm>
#include <stdexcept>

#include "shaping/pulse_taps.h"

namespace qfshaping {
namespace {

// pulseTaps would accept the rectangular pulse and return a plain hold, so it is refused here
// first.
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

PulseShaper::PulseShaper(const Pulse& pulse, int samplesPerSymbol, Branches branches)
    : branches_(branches),
      delay_(pulseDelay(pulse, shapedSamplesPerSymbol(samplesPerSymbol, branches))),
      interpolator_(checkedTaps(pulse, samplesPerSymbol, branches), samplesPerSymbol) {}

void PulseShaper::shape(std::span<const double> interleaved, double* out) {
  std::span<const double> input = interleaved;
  if (branches_ == Branches::offsetQuadrature) {
    // The first sample of a symbol carries its in-phase part, the second its quadrature
    // part (the first's quadrature part is still the previous symbol's).
    masked_.assign(interleaved.begin(), interleaved.end());
    // parity_ outlives the call: after a write of 3 samples, the next write starts on a quadrature
    // half.
    for (size_t i = 0; i + 1 < masked_.size(); i += 2, ++parity_) {
      // Index i is the real part and i + 1 the imaginary part, so even samples lose the latter and
      // odd ones the former.
      masked_[i + (parity_ % 2 == 0 ? 1 : 0)] = 0.0;
    }
    input = masked_;
  }
  interpolator_.interpolate(input, out);
}

// The min keeps the unsigned difference at 0 if there are fewer taps than the factor. 41 taps at a
// factor of 4 leave 37 samples.
size_t PulseShaper::tailSamples() const {
  const auto factor = static_cast<size_t>(this->factor());
  return interpolator_.tapCount() - std::min(interpolator_.tapCount(), factor);
}

void PulseShaper::writeTail(double* out) {
  // Zero inputs give the tail; the last one's samples are cut to the tail's end.
  const auto factor = static_cast<size_t>(this->factor());
  const size_t tail = tailSamples();
  const size_t whole = tail / factor;
  const std::vector<double> silence(2 * (whole + 1), 0.0);
  interpolator_.interpolate(std::span(silence).first(2 * whole), out);
  // A tail of 37 at a factor of 4 is 9 whole inputs and 1 sample. The tenth zero input yields 4
  // samples, more than `out` has room for, so they go through spill_ and one is copied.
  if (tail % factor != 0) {
    spill_.resize(2 * factor);
    interpolator_.interpolate(std::span(silence).first(2), spill_.data());
    std::copy_n(spill_.begin(), 2 * (tail % factor), out + 2 * whole * factor);
  }
}

// Both must restart together, or a new stream could begin on the wrong half symbol.
void PulseShaper::reset() {
  interpolator_.reset();
  parity_ = 0;
}

ShapingSink::ShapingSink(const Pulse& pulse, int samplesPerSymbol, Branches branches,
                         qfengine::SampleSink& next)
    : next_(next), shaper_(pulse, samplesPerSymbol, branches) {}

void ShapingSink::write(std::span<const double> interleaved) {
  out_.resize(interleaved.size() / 2 * 2 * static_cast<size_t>(factor()));
  shaper_.shape(interleaved, out_.data());
  next_.write(out_);
}

void ShapingSink::flush() {
  out_.resize(2 * shaper_.tailSamples());
  shaper_.writeTail(out_.data());
  next_.write(out_);
}

}  // namespace qfshaping
