// quarnelflux._engine: the Python side's door to the engine. It converts numpy arrays to
// the engine's values and back and turns the engine's errors into Python exceptions; the
// package's pure-Python part gives the names, the defaults and the documentation.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <complex>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "engine/errors.h"
#include "engine/typed_scheme_names.h"
#include "python/binding/channel_binding.h"
#include "python/binding/link_binding.h"
#include "python/binding/measures_binding.h"
#include "python/binding/packet_binding.h"
#include "python/binding/param_arrays.h"
#include "python/binding/pending_signals.h"
#include "python/binding/pulse_of.h"
#include "python/binding/receiver_binding.h"
#include "python/binding/recording_binding.h"
#include "python/binding/sample_format_list.h"
#include "python/binding/session.h"
#include "shaping/pulse.h"
#include "shaping/pulse_taps.h"

namespace py = pybind11;

namespace {

using FlatArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using qfpython::ColumnOrderArray;
using qfpython::paramChanges;

using ComplexArray = py::array_t<std::complex<double>, py::array::c_style>;

ComplexArray complexArray(const std::vector<double>& interleaved) {
  const size_t count = interleaved.size() / 2;
  ComplexArray result(static_cast<py::ssize_t>(count));
  std::complex<double>* samples = result.mutable_data();
  for (size_t i = 0; i < count; ++i) samples[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  return result;
}

// The output arrays, complex128 or complex64, and the interleaved parts the engine writes.
template <class Part>
using SampleArray = py::array_t<std::complex<Part>, py::array::c_style>;

template <class Part>
std::span<Part> interleavedValues(SampleArray<Part>& array) {
  return {reinterpret_cast<Part*>(array.mutable_data()), 2 * static_cast<size_t>(array.size())};
}

// One Modulator's session and its lock, so that one call at a time uses it. A call lets go
// of the GIL before it waits for the lock and keeps it released while the block runs, so
// that other threads, other Modulators' calls among them, go on meanwhile. No thread waits
// for the lock holding the GIL, so a call may take the GIL back under the lock to allocate
// its output array, and to run Python's signal handlers between pieces of a long call. A
// handler may call the same Modulator again in the thread that holds its lock: that call is
// refused rather than left waiting for itself.
class LockedSession {
 public:
  explicit LockedSession(std::unique_ptr<qfpython::Session> session)
      : session_(std::move(session)) {}

  template <class Call>
  auto locked(Call&& call) {
    if (holder_.load() == std::this_thread::get_id()) {
      throw std::runtime_error(
          "The Modulator is in a call of this thread already (a signal handler that calls it "
          "runs during that call).");
    }
    py::gil_scoped_release released;
    const std::lock_guard lock(mutex_);
    holder_.store(std::this_thread::get_id());
    const Holding holding{holder_};
    return call(*session_);
  }

  // Whatever never changes during the session needs no lock.
  const qfpython::Session& fixed() const { return *session_; }

 private:
  // Clears the holder however the call ends.
  struct Holding {
    std::atomic<std::thread::id>& holder;
    ~Holding() { holder.store(std::thread::id()); }
  };

  std::unique_ptr<qfpython::Session> session_;
  std::mutex mutex_;
  std::atomic<std::thread::id> holder_;  // the thread that holds mutex_, if any
};

// The first `earlier` interleaved values of the call's output, as samples (a view of them).
py::object samplesBefore(const py::array& output, size_t earlier) {
  return output[py::slice(0, static_cast<py::ssize_t>(earlier / 2), 1)];
}

// Raises the package's BlockError with the message, its `samples` those of the steps before
// the error.
[[noreturn]] void raiseWithSamples(const py::object& blockError, const char* message,
                                   const py::object& samples) {
  py::object raised = blockError(message);
  raised.attr("samples") = samples;
  PyErr_SetObject(blockError.ptr(), raised.ptr());
  throw py::error_already_set();
}

// Runs the call under the session's lock, turning a block error into the package's
// BlockError with the samples of the steps before it in `output` (none for an error that
// carries no count of them), and an interruption into the
// exception the signal's handler raised, with the samples of the pieces before it.
template <class Call>
void modulateLocked(LockedSession& session, const py::object& blockError, const py::array& output,
                    qfpython::PendingSignals& signals, Call&& call) {
  try {
    session.locked(std::forward<Call>(call));
  } catch (const qfpython::RunInterrupted& stop) {
    signals.raise(samplesBefore(output, stop.earlier()));
  } catch (const qfpython::BlockErrorAfterOutput& error) {
    raiseWithSamples(blockError, error.what(), samplesBefore(output, error.earlier()));
  } catch (const qfengine::BlockError& error) {
    raiseWithSamples(blockError, error.what(), ComplexArray(0));
  }
}

std::span<const double> inputValues(const FlatArray& input) {
  if (input.ndim() != 1) throw py::value_error("the input must be 1-D");
  return {input.data(), static_cast<size_t>(input.size())};
}

// The output in a new array of the call's length, which the block writes into directly
// (complex128), or which each batch of steps is converted into (complex64).
template <class Part>
py::array modulateFresh(LockedSession& session, const py::object& blockError,
                        unsigned long mainThread, const FlatArray& input) {
  const std::span<const double> values = inputValues(input);
  SampleArray<Part> result;
  qfpython::PendingSignals signals(mainThread);
  modulateLocked(session, blockError, result, signals, [&](qfpython::Session& running) {
    running.modulate<Part>(
        values,
        [&](size_t count) {
          const py::gil_scoped_acquire held;
          result = SampleArray<Part>(static_cast<py::ssize_t>(count / 2));
          return interleavedValues(result);
        },
        [&signals] { return signals.raised(); });
  });
  return result;
}

// The output into the caller's array, which must have the call's length exactly; the
// package has checked its type, layout and that it does not overlap the input.
template <class Part>
void modulateInto(LockedSession& session, const py::object& blockError, unsigned long mainThread,
                  const FlatArray& input, SampleArray<Part>& out) {
  const std::span<const double> values = inputValues(input);
  if (!out.writeable()) throw py::value_error("out must be a writable array");
  const std::span<Part> target = interleavedValues(out);
  qfpython::PendingSignals signals(mainThread);
  modulateLocked(session, blockError, out, signals, [&](qfpython::Session& running) {
    running.modulate<Part>(
        values,
        [&](size_t count) {
          if (count != target.size()) {
            throw py::value_error("out must hold " + std::to_string(count / 2) +
                                  " samples for this input, not " +
                                  std::to_string(target.size() / 2));
          }
          return target;
        },
        [&signals] { return signals.raised(); });
  });
}

py::array constellationArray(LockedSession& session) {
  const qfpython::ConstellationValues table =
      session.locked([](qfpython::Session& running) { return running.constellation(); });
  if (table.complex) return complexArray(table.values);
  return py::array_t<double>(static_cast<py::ssize_t>(table.values.size()), table.values.data());
}

// The engine's table of the twelve parameters: option name, default value and code names.
py::list dialogParams() {
  const qfengine::DialogParams defaults;
  py::list result;
  const auto rows = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    py::dict codes;
    for (const qfengine::CodeName& code : rows[i].codes) {
      codes[py::str(std::string(code.name))] = code.code;
    }
    py::dict entry;
    entry["index"] = i;
    entry["option"] = std::string(rows[i].option);
    entry["default"] = qfpython::paramArray(defaults.get(i));
    entry["codes"] = codes;
    entry["changes_while_running"] = rows[i].changesWhileRunning;
    result.append(entry);
  }
  return result;
}

py::dict pulseDefaults() {
  const qfshaping::Pulse defaults;
  py::dict spans;
  for (const std::string_view name : qfshaping::pulseNames()) {
    spans[py::str(std::string(name))] = qfshaping::defaultSpan(*qfshaping::parsePulseShape(name));
  }
  py::dict result;
  result["pulse"] = std::string(qfshaping::pulseName(defaults.shape));
  result["rolloff"] = defaults.rolloff;
  result["bt"] = defaults.bt;
  result["spans"] = spans;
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
  // pybind11's translator type takes the pointer by value.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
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
  m.attr("PIECE_SAMPLES") = qfpython::Session::PIECE_SAMPLES;

  // The thread in which Python runs signal handlers, whichever thread imports the module.
  const auto mainThread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  m.def("default_m_ary", &qfengine::defaultMAry, py::arg("scheme_code"),
        "The M-ary number a scheme takes when none is given: 4 for OQPSK, else the default.");

  m.def(
      "typed_scheme",
      [](const std::string& text) -> py::object {
        const std::optional<qfengine::TypedScheme> typed = qfengine::typedScheme(text);
        if (!typed) return py::none();
        py::dict result;
        result["scheme"] = std::string(SCHEME_TRAITS[typed->scheme].name);
        result["m_ary"] = typed->mAry > 0 ? py::object(py::int_(typed->mAry)) : py::none();
        result["quarter_turn_note"] = typed->quarterTurnNote;
        return result;
      },
      py::arg("text"),
      "For a scheme typed as other tools name it ('16qam', 'qpsk'): a dict of the scheme's "
      "name, its M (or None) and whether the pi/4 phase offset note applies; else None.");

  m.def("dialog_params", &dialogParams,
        "The twelve dialog parameters in the block's order: a list of dicts with index, "
        "option, default, codes and changes_while_running.");

  qfpython::addSampleFormats(m);
  qfpython::addReceiver(m);
  qfpython::addLink(m, mainThread);
  qfpython::addChannel(m);
  qfpython::addMeasures(m);
  qfpython::addRecording(m);
  qfpython::addPackets(m);

  m.def(
      "pulse_taps",
      [](const std::string& pulse, double rolloff, double bt, std::optional<int> span,
         int samplesPerSymbol) {
        try {
          const std::vector<double> taps =
              qfshaping::pulseTaps(qfpython::pulseOf(pulse, rolloff, bt, span), samplesPerSymbol);
          return py::array_t<double>(static_cast<py::ssize_t>(taps.size()), taps.data());
        } catch (const std::invalid_argument& error) {
          throw py::value_error(error.what());
        }
      },
      py::arg("pulse"), py::arg("rolloff"), py::arg("bt"), py::arg("span"),
      py::arg("samples_per_symbol"),
      "The taps of a pulse at the output's samples a symbol, their squares summing to it.");
  m.def("pulse_defaults", &pulseDefaults,
        "The pulse options' defaults: pulse, rolloff, bt, and each shape's span.");
  m.attr("MAX_SPAN") = qfshaping::MAX_SPAN;

  py::class_<LockedSession>(m, "Session", "One modulator's run in the engine.")
      .def(py::init([](const std::string& modulePath,
                       const std::vector<std::pair<int, ColumnOrderArray>>& params, bool frameBased,
                       std::optional<int32_t> frameLength, const std::string& pulse, double rolloff,
                       double bt, std::optional<int> span) {
             return std::make_unique<LockedSession>(std::make_unique<qfpython::Session>(
                 modulePath, paramChanges(params), frameBased, frameLength,
                 qfpython::pulseOf(pulse, rolloff, bt, span)));
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"),
           py::arg("frame_length"), py::arg("pulse") = "rect",
           py::arg("rolloff") = qfshaping::Pulse{}.rolloff, py::arg("bt") = qfshaping::Pulse{}.bt,
           py::arg("span") = std::nullopt)
      .def(
          "modulate",
          [blockError, mainThread](LockedSession& session, const FlatArray& input, bool complex64) {
            return complex64 ? modulateFresh<float>(session, blockError, mainThread, input)
                             : modulateFresh<double>(session, blockError, mainThread, input);
          },
          py::arg("input"), py::arg("complex64") = false)
      // complex64 first: an array of complex128 is not taken as one of complex64 without a
      // conversion, which the array types given here never make.
      .def(
          "modulate_into",
          [blockError, mainThread](LockedSession& session, const FlatArray& input,
                                   SampleArray<float>& out) {
            modulateInto(session, blockError, mainThread, input, out);
          },
          py::arg("input"), py::arg("out").noconvert())
      .def(
          "modulate_into",
          [blockError, mainThread](LockedSession& session, const FlatArray& input,
                                   SampleArray<double>& out) {
            modulateInto(session, blockError, mainThread, input, out);
          },
          py::arg("input"), py::arg("out").noconvert())
      .def(
          "tune",
          [](LockedSession& session, const std::vector<std::pair<int, ColumnOrderArray>>& values) {
            const std::vector<qfpython::ParamChange> changes = paramChanges(values);
            session.locked([&](qfpython::Session& running) { running.tune(changes); });
          },
          py::arg("changes"))
      .def("flush",
           [](LockedSession& session) {
             ComplexArray result;
             session.locked([&](qfpython::Session& running) {
               running.flush([&](size_t count) {
                 const py::gil_scoped_acquire held;
                 result = ComplexArray(static_cast<py::ssize_t>(count / 2));
                 return interleavedValues(result);
               });
             });
             return result;
           })
      .def_property_readonly("delay",
                             [](const LockedSession& session) { return session.fixed().delay(); })
      .def(
          "pulse_record",
          [](const LockedSession& session, bool flushed) {
            return session.fixed().pulseRecord(flushed);
          },
          py::arg("flushed"))
      .def(
          "write_recording",
          [](LockedSession& session, const std::string& path, const ComplexArray& samples,
             const std::string& datatype, const py::object& sampleRate, bool flushed) {
            // The model is read under the lock; the files are written after it.
            const qfpython::SessionModel model = session.locked([&](qfpython::Session& running) {
              return qfpython::sessionModel(running, flushed);
            });
            qfpython::writeSessionRecording(model, path, samples, datatype, sampleRate);
          },
          py::arg("path"), py::arg("samples"), py::arg("datatype"), py::arg("sample_rate"),
          py::arg("flushed"))
      .def("reset",
           [](LockedSession& session) {
             session.locked([](qfpython::Session& running) { running.reset(); });
           })
      .def_property_readonly("constellation", &constellationArray)
      .def_property_readonly(
          "frame_length",
          [](LockedSession& session) {
            return session.locked([](qfpython::Session& running) { return running.frameLength(); });
          })
      .def_property_readonly("bits_per_symbol",
                             [](LockedSession& session) {
                               return session.locked([](qfpython::Session& running) {
                                 return running.bitsPerSymbol();
                               });
                             })
      .def_property_readonly(
          "labels",
          [](LockedSession& session) {
            const std::vector<int64_t> labels =
                session.locked([](qfpython::Session& running) { return running.labels(); });
            return py::array_t<int64_t>(static_cast<py::ssize_t>(labels.size()), labels.data());
          })
      // What the table's entries are, from the scheme's row: "point" (the complex point
      // sent), "amplitude" (a real one), "phase_turn" (a turn of the running phase) or
      // "delayed_point" (a point whose quadrature part is sent half a symbol late).
      .def_property_readonly(
          "symbol_kind",
          [](LockedSession& session) {
            const SchemeSymbol symbol =
                session.locked([](qfpython::Session& running) { return running.scheme().symbol; });
            switch (symbol) {
              case SchemeSymbol::point:
                return "point";
              case SchemeSymbol::amplitude:
                return "amplitude";
              case SchemeSymbol::phaseTurn:
                return "phase_turn";
              case SchemeSymbol::delayedPoint:
                return "delayed_point";
              case SchemeSymbol::none:
                break;
            }
            return "none";
          })
      .def_property_readonly("scheme_label",
                             [](LockedSession& session) {
                               return std::string(session.locked([](qfpython::Session& running) {
                                 return running.scheme().label;
                               }));
                             })
      .def_property_readonly("samples_per_frame",
                             [](LockedSession& session) {
                               return session.locked([](qfpython::Session& running) {
                                 return running.samplesPerFrame();
                               });
                             })
      .def_property_readonly(
          "symbol_length",
          [](const LockedSession& session) { return session.fixed().symbolLength(); })
      .def_property_readonly(
          "frame_based", [](const LockedSession& session) { return session.fixed().frameBased(); })
      .def_property_readonly(
          "module_path", [](const LockedSession& session) { return session.fixed().modulePath(); });
}
