// Stopping a run cleanly on SIGINT, SIGTERM or SIGHUP: the handler only notes the signal;
// the run stops after the step being written, its output is flushed (whole samples of
// whole steps in every format), and the signal is then raised again with its default
// action, so that a shell sees 128 + its number and a parent process sees the signal.
#pragma once

#include <exception>
#include <functional>

#include "engine/sample_stream.h"

namespace qfcli {

// Thrown at a step boundary once one of the signals has come.
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  int signal() const { return signal_; }
  const char* what() const noexcept override { return "interrupted by a signal"; }

 private:
  int signal_;
};

// Catches the three signals while it lives (not one ignored when qfmod started, as under
// nohup). The handler is reset by the first signal: a second one takes its default action
// at once, for a run blocked on a read or write that never completes.
//
// At first a signal makes the call it interrupts fail (EINTR), so that opening a FIFO that
// waits for its reader gives way to it; once the outputs are open, restartCalls() lets
// interrupted reads and writes go on, so that no sample is cut in two.
class InterruptHandlers {
 public:
  InterruptHandlers();
  ~InterruptHandlers();
  InterruptHandlers(const InterruptHandlers&) = delete;
  InterruptHandlers& operator=(const InterruptHandlers&) = delete;

  // From now on a call the signal interrupts goes on after the handler. A signal that has
  // already come keeps its default action for the next one.
  void restartCalls();
  // Opens a run's outputs with `open`, then restarts calls: an open the signal cut short
  // (a FIFO that waits for its reader) throws Interrupted rather than its own error.
  void openOutputs(const std::function<void()>& open);
};

// Throws Interrupted when one of the signals has come.
void stopIfInterrupted();

// Raises the signal with its default action; returns only if that does not end the process.
void raiseWithDefaultAction(int signal);

// A sink that passes every step's output on and then stops the run if a signal has come.
class InterruptibleSink : public qfengine::SampleSink {
 public:
  explicit InterruptibleSink(qfengine::SampleSink& next) : next_(next) {}

  void write(std::span<const double> interleaved) override {
    next_.write(interleaved);
    stopIfInterrupted();
  }

 private:
  qfengine::SampleSink& next_;
};

}  // namespace qfcli
