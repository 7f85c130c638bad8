/*
 * Turns a pulse's name and parameters into a qfshaping::Pulse; the name is checked here, the
 * numbers pass through unchanged.
 */
#include "python/binding/pulse_of.h"

#include <pybind11/pybind11.h>

#include <string_view>

namespace py = pybind11;

namespace qfpython {

qfshaping::Pulse pulseOf(const std::string& name, double rolloff, double bt,
                         std::optional<int> span) {
  const std::optional<qfshaping::PulseShape> shape = qfshaping::parsePulseShape(name);
  if (!shape) {
    std::string names;
    for (const std::string_view valid : qfshaping::pulseNames()) {
      // The separator goes before each name but the first, giving a list like 'a', 'b'.
      names += (names.empty() ? "'" : ", '") + std::string(valid) + "'";
    }
    throw py::value_error("pulse must be one of " + names + ", not '" + name + "'");
  }
  return qfshaping::Pulse{*shape, rolloff, bt, span};
}

}  // namespace qfpython
