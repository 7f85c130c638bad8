// Python's signal handlers during a modulate call, which runs without the GIL: Python would
// run them only once the call returns, so a long call is asked between its pieces, and the
// main thread then takes the GIL briefly to run them. Ctrl-C stops such a call at its next
// piece rather than seconds later.
#pragma once

#include <pybind11/pybind11.h>

namespace qfpython {

class PendingSignals {
 public:
  // Made with the GIL held, in the thread of the call. `mainThread` is
  // threading.main_thread().ident: Python runs signal handlers in that thread alone, so the
  // others never take the GIL to ask.
  explicit PendingSignals(unsigned long mainThread);

  // Runs the handlers of the signals that came (the GIL taken meanwhile); true when one
  // raised, whose exception raise() then raises. Called without the GIL.
  bool raised();

  // Raises the handler's exception with `samples` as its attribute of that name, as a
  // BlockError carries the output before it. Called with the GIL held.
  [[noreturn]] void raise(const pybind11::object& samples);
  // Raises the handler's exception as it is. Called with the GIL held.
  [[noreturn]] void raise();

 private:
  bool mainThread_;
  pybind11::object exception_;
};

}  // namespace qfpython
