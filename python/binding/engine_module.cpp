// quarnelflux._engine: the Python side's door to the engine. It converts numpy arrays to
// the engine's values and back and turns the engine's errors into Python exceptions; the
// package's pure-Python part gives the names, the defaults and the documentation.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dialog_params.h"
#include "engine/errors.h"
#include "python/binding/session.h"

namespace py = pybind11;

namespace {

using ColumnOrderArray = py::array_t<double, py::array::f_style | py::array::forcecast>;
using FlatArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A parameter value from an array of at most two dimensions, the way an array literal
// gives it: a scalar is 1x1, a vector of n is one row of n, an empty array is 0x0.
qfpython::ParamValue paramValue(const ColumnOrderArray& array) {
  qfpython::ParamValue value;
  const auto count = static_cast<size_t>(array.size());
  switch (array.ndim()) {
    case 0:
      value.rows = 1;
      value.columns = 1;
      break;
    case 1:
      value.rows = count == 0 ? 0 : 1;
      value.columns = count;
      break;
    case 2:
      value.rows = static_cast<size_t>(array.shape(0));
      value.columns = static_cast<size_t>(array.shape(1));
      break;
    default:
      throw py::value_error("a parameter value has at most two dimensions");
  }
  value.data.assign(array.data(), array.data() + count);
  return value;
}

std::vector<qfpython::ParamChange> paramChanges(
    const std::vector<std::pair<int, ColumnOrderArray>>& values) {
  std::vector<qfpython::ParamChange> changes;
  for (const auto& [index, array] : values) {
    if (index < 0 || index >= NUM_DIALOG_PARAMS) {
      throw py::value_error("no dialog parameter has index " + std::to_string(index));
    }
    changes.push_back({index, paramValue(array)});
  }
  return changes;
}

py::array_t<std::complex<double>> complexArray(const std::vector<double>& interleaved) {
  const size_t count = interleaved.size() / 2;
  py::array_t<std::complex<double>> result(static_cast<py::ssize_t>(count));
  std::complex<double>* samples = result.mutable_data();
  for (size_t i = 0; i < count; ++i) samples[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  return result;
}

// Raises the package's BlockError with the message, its `samples` the output of the steps
// before the error.
[[noreturn]] void raiseWithSamples(const py::object& blockError, const char* message,
                                   const std::vector<double>& earlier) {
  py::object raised = blockError(message);
  raised.attr("samples") = complexArray(earlier);
  PyErr_SetObject(blockError.ptr(), raised.ptr());
  throw py::error_already_set();
}

py::array constellationArray(const qfpython::Session& session) {
  const qfpython::ConstellationValues table = session.constellation();
  if (table.complex) return complexArray(table.values);
  return py::array_t<double>(static_cast<py::ssize_t>(table.values.size()), table.values.data());
}

// The engine's table of the twelve parameters: option name, default value and code names.
py::list dialogParams() {
  const qfengine::DialogParams defaults;
  py::list result;
  const auto specs = qfengine::dialogParamSpecs();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    py::dict codes;
    for (const qfengine::CodeName& code : specs[i].codes) {
      codes[py::str(std::string(code.name))] = code.code;
    }
    const qfpython::ParamValue value = qfpython::ParamValue::of(defaults.get(i));
    py::array_t<double, py::array::f_style> array(
        {static_cast<py::ssize_t>(value.rows), static_cast<py::ssize_t>(value.columns)});
    if (!value.data.empty()) {
      std::memcpy(array.mutable_data(), value.data.data(), value.data.size() * sizeof(double));
    }
    py::dict entry;
    entry["index"] = i;
    entry["option"] = std::string(specs[i].option);
    entry["default"] = array;
    entry["codes"] = codes;
    result.append(entry);
  }
  return result;
}

}  // namespace

PYBIND11_MODULE(_engine, m) {
  m.doc() =
      "The engine under quarnelflux.Modulator: loads the block module and drives it through "
      "its entry point, as qfmod does. Use the quarnelflux package rather than this module.";

  // The block's message is the exception's text, exactly.
  const py::object blockError =
      py::register_local_exception<qfengine::BlockError>(m, "BlockError", PyExc_ValueError);
  py::register_local_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const qfengine::UsageError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const qfpython::RunStopped& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const qfengine::ModuleError& error) {
      PyErr_SetString(PyExc_OSError, error.what());
    }
  });

  m.attr("__version__") = QF_VERSION;

  m.def("default_m_ary", &qfengine::defaultMAry, py::arg("scheme_code"),
        "The M-ary number a scheme takes when none is given: 4 for OQPSK, else the default.");

  m.def("dialog_params", &dialogParams,
        "The twelve dialog parameters in the block's order: a list of dicts with index, "
        "option, default and codes.");

  py::class_<qfpython::Session>(m, "Session", "One modulator's run in the engine.")
      .def(py::init([](const std::string& modulePath,
                       const std::vector<std::pair<int, ColumnOrderArray>>& params, bool frameBased,
                       std::optional<int32_t> frameLength) {
             return std::make_unique<qfpython::Session>(modulePath, paramChanges(params),
                                                        frameBased, frameLength);
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"),
           py::arg("frame_length"))
      .def(
          "modulate",
          [blockError](qfpython::Session& session, const FlatArray& input) {
            if (input.ndim() != 1) throw py::value_error("the input must be 1-D");
            try {
              return complexArray(
                  session.modulate({input.data(), static_cast<size_t>(input.size())}));
            } catch (const qfpython::BlockErrorAfterOutput& error) {
              raiseWithSamples(blockError, error.what(), error.earlier());
            } catch (const qfengine::BlockError& error) {
              // Refused before any step: the frame length of a first call.
              raiseWithSamples(blockError, error.what(), {});
            }
          },
          py::arg("input"))
      .def(
          "tune",
          [](qfpython::Session& session,
             const std::vector<std::pair<int, ColumnOrderArray>>& changes) {
            session.tune(paramChanges(changes));
          },
          py::arg("changes"))
      .def("reset", &qfpython::Session::reset)
      .def_property_readonly("constellation", &constellationArray)
      .def_property_readonly("frame_length", &qfpython::Session::frameLength)
      .def_property_readonly("frame_based", &qfpython::Session::frameBased)
      .def_property_readonly("module_path", &qfpython::Session::modulePath);
}
