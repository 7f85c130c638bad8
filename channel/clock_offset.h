// The receiver's sample clock fast by some parts a million, and a fractional delay:
//   y[n] = x(n s - delay),  s = 1 / (1 + ppm 1e-6),
// x(t) the band-limited signal through the input samples, zero before the first. A run of L
// inputs gives the outputs whose instants fall within it: floor((L - 1 + delay) / s) + 1.
//
// x(t) is interpolated by a polyphase windowed sinc: 16 taps (8 on each side of t), a Kaiser
// window of beta 5.5, a bank of 1024 phases, each the taps for the middle of its 1/1024 of the
// fraction and summed to 1, the phase holding the fraction taken (its half a phase at most
// adds less error than the taps' truncation).
// Against a signal of long sinc pulses the error is -60 dB of the signal or below for signals
// within +-0.25 of the sample rate, and -55.5 dB or below within +-0.4 (the tests hold it under
// -59 and -54 dB).
//
// The interpolator looks 8 inputs ahead: an output waits for them, in this call or the next,
// and finish() gives the last ones, taking zeros past the end.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channel/channel_settings.h"

namespace qfchannel {

class ClockOffset {
 public:
  static constexpr size_t TAPS = 16;
  static constexpr size_t PHASES = 1024;

  explicit ClockOffset(const ClockSettings& settings);
  // Appends to `output` each output that the inputs so far reach.
  void process(std::span<const std::complex<double>> input,
               std::vector<std::complex<double>>& output);
  // Appends the outputs left whose instants lie within the inputs; afterwards the stage
  // takes no more input.
  void finish(std::vector<std::complex<double>>& output);

 private:
  static constexpr int64_t HALF = TAPS / 2;
  void dropConsumed();

  double step_;
  // Phase p's taps, for the fraction (p + 1/2) / PHASES, at [2 p TAPS, 2 (p + 1) TAPS), each
  // twice (for re and im), for the inputs base - HALF + 1 to base + HALF.
  std::vector<double> bank_;
  std::vector<std::complex<double>> line_;  // inputs from index first_ on (zeros before 0)
  int64_t first_ = 0;
  int64_t base_ = 0;       // the integer part of the next output's instant
  double fraction_ = 0.0;  // and its fraction, in [0, 1)
  int64_t received_ = 0;
  bool finished_ = false;
};

}  // namespace qfchannel
