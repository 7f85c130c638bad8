#include "python/binding/pending_signals.h"

namespace py = pybind11;

namespace qfpython {

PendingSignals::PendingSignals(unsigned long mainThread)
    : mainThread_(PyThread_get_thread_ident() == mainThread) {}

bool PendingSignals::raised() {
  if (!mainThread_) return false;
  const py::gil_scoped_acquire held;
  if (PyErr_CheckSignals() == 0) return false;
  const py::error_already_set error;  // takes the handler's exception out of Python's hands
  exception_ = error.value();
  return true;
}

void PendingSignals::raise(const py::object& samples) {
  // An exception that takes no attributes is raised without them.
  if (PyObject_SetAttrString(exception_.ptr(), "samples", samples.ptr()) != 0) PyErr_Clear();
  raise();
}

void PendingSignals::raise() {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception_.ptr())), exception_.ptr());
  throw py::error_already_set();
}

}  // namespace qfpython
