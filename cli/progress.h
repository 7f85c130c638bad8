// The progress line of a long run, on stderr: percent of the input used, output samples per
// second and the time left, e.g. "qfmod:  42%  12.3 M samples/s  0:07 left" (with an input
// of unknown size, such as a pipe, the samples so far instead of percent and time left).
//
// On a terminal it appears once the run has lasted a second, is redrawn in place four
// times a second and is cleared when the run ends, so that nothing of it stays on the
// screen; not when the samples themselves go to a terminal, where it would break into
// their lines. Forced on (ProgressMode::always) it appears at once, the rate and the time
// left joining it once a second of the run has passed (before that they would be guesses
// from a few steps); when stderr is then
// not a terminal, it is written as one line a second plus a closing summary, and never
// with cursor controls, so a log file reads cleanly and the last line of stderr is still a
// whole line. No progress-bar library fits in Debian; this is small enough to keep here.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/sample_stream.h"

namespace qfcli {

enum class ProgressMode { automatic, always, never };

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // `fraction` is the share of the input used so far (0 to 1), or negative when the size of
  // the input is unknown. It is called only when the line is redrawn. `output` is where
  // the samples go; null when they go nowhere the line could break into.
  ProgressMeter(ProgressMode mode, std::function<double()> fraction, std::FILE* output);
  // Clears a line still on the terminal (a run that ended with an error).
  ~ProgressMeter();
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // Counts output samples; looks at the clock only now and then, so it costs next to
  // nothing per step.
  void addSamples(uint64_t count);
  // What the counts of addSamples are, in the line ("samples" unless set).
  void setUnit(std::string unit) { unit_ = std::move(unit); }
  // The run completed: clears the terminal line, or writes the summary line.
  void finish();
  // Takes the line off the terminal so that another line can be written to stderr; the
  // next redraw puts it back.
  void clear();

 private:
  void check();
  void draw(Clock::time_point now);
  std::string describe(Clock::time_point now) const;

  std::function<double()> fraction_;
  std::string unit_ = "samples";
  std::FILE* stream_ = stderr;
  bool enabled_ = false;
  bool terminal_ = false;
  bool shown_ = false;  // a line is on the terminal
  Clock::time_point start_;
  Clock::time_point nextDraw_;
  Clock::duration interval_;
  uint64_t samples_ = 0;
  uint64_t samplesAtCheck_ = 0;
  uint32_t callsSinceCheck_ = 0;
};

// A sink that passes every step's output on and counts its samples.
class ProgressSink : public qfengine::SampleSink {
 public:
  ProgressSink(qfengine::SampleSink& next, ProgressMeter& meter) : next_(next), meter_(meter) {}

  void write(std::span<const double> interleaved) override {
    next_.write(interleaved);
    meter_.addSamples(interleaved.size() / 2);
  }

 private:
  qfengine::SampleSink& next_;
  ProgressMeter& meter_;
};

}  // namespace qfcli
