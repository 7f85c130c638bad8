// The recording in quarnelflux._engine: a Modulator's samples written as the SigMF pair
// qfmod writes, by the same writer, and any recording read back with the model it states.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <complex>
#include <string>

#include "python/binding/session.h"

namespace qfpython {

// What a recording states of a session's model: its current parameters (tunes included),
// frame setting and frame length, and its pulse's fields.
struct SessionModel {
  qfengine::DialogParams params;
  qfengine::SignalOptions signal;
  std::string pulse;  // JSON
};

// Read under the session's lock: a tune changes them.
SessionModel sessionModel(const Session& session, bool flushed);

// The samples as NAME.sigmf-data and NAME.sigmf-meta, the metadata stating the model and
// `sampleRate` (None, or a positive number written as given). Raises OSError when a file
// cannot be written, leaving an old recording as it was.
void writeSessionRecording(
    const SessionModel& model, const std::string& path,
    const pybind11::array_t<std::complex<double>, pybind11::array::c_style>& samples,
    const std::string& datatype, const pybind11::object& sampleRate);

// read_recording(path).
void addRecording(pybind11::module_& m);

}  // namespace qfpython
