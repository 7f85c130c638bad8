// A second-order loop's proportional-integral filter, its gains set from the noise
// bandwidth and the damping: with the detector's error scaled to the quantity it measures
// (radians of phase, symbols of timing), the loop moves its estimate by
//   proportional * error + integral part,   integral part += integral * error
// once a symbol. Bandwidth is the noise bandwidth times the symbol period (B_L T).
#pragma once

namespace qfsync {

struct LoopGains {
  double proportional = 0.0;
  double integral = 0.0;
};

// Throws std::invalid_argument for a bandwidth outside (0, 0.25] or a damping that is not
// positive.
LoopGains loopGains(double bandwidth, double damping);

class LoopFilter {
 public:
  LoopFilter() = default;
  explicit LoopFilter(LoopGains gains) : gains_(gains) {}

  // The step for this error: the proportional part plus the integral part after it takes
  // the error in.
  double step(double error) {
    integral_ += gains_.integral * error;
    return gains_.proportional * error + integral_;
  }
  // The integral part: the rate the loop has learnt, a step a symbol.
  double rate() const { return integral_; }
  void setRate(double rate) { integral_ = rate; }
  // New gains from the next step on, the rate learnt kept: a loop that narrows once it
  // has pulled in.
  void setGains(LoopGains gains) { gains_ = gains; }

 private:
  LoopGains gains_;
  double integral_ = 0.0;
};

}  // namespace qfsync
