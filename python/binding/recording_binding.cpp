/*
 * Writes a session's samples as a SigMF recording and reads recordings back into Python dicts. For
 * writing, sessionModel() takes a snapshot of the model under the session's lock, and
 * writeSessionRecording() later turns it into metadata and writes the files without the GIL. For
 * reading, readRecordingDict() parses the metadata, loads the samples in blocks and describes the
 * model and packet framing, with None where the recording states neither.
 */
#include "python/binding/recording_binding.h"

#include <pybind11/stl.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_reader.h"
#include "python/binding/param_arrays.h"
#include "recording/files.h"
#include "recording/recording_writer.h"
#include "recording/sigmf_reader.h"

namespace py = pybind11;

namespace qfpython {
namespace {

// %g drops a whole number's decimals and keeps six significant digits: 8.0 gives "8", 2.5 gives
// "2.5", but 1234567 gives "1.23457e+06". The result is for people to read, not to be parsed back.
std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A code parameter by its name, else its first value.
std::string codeText(const qfengine::DialogParams& params, int index) {
  const double value = params.first(index);
  for (const qfengine::CodeName& code : qfengine::dialogParamRows()[index].codes) {
    if (value == code.code) return std::string(code.name);
  }
  return numberText(value);
}

// What the Python package has always called its recordings: "psk with M 8, bit input, 2
// samples per symbol, frame-based".
std::string description(const qfengine::DialogParams& params, bool frameBased) {
  return codeText(params, PARAM_MOD_SCHEME) + " with M " + numberText(params.first(PARAM_M_ARY)) +
         ", " + codeText(params, PARAM_INPUT_TYPE) + " input, " +
         numberText(params.first(PARAM_SAMPLES_PER_SYMBOL)) + " samples per symbol, " +
         (frameBased ? "frame-based" : "sample-based");
}

// The returned reference points into the format table, and writeSessionRecording() keeps its
// address, so it must not be changed to refer to a local copy. Formats without a SigMF datatype
// are passed over, so an empty argument raises ValueError instead of matching one of them.
const qfengine::SampleFormat& recordingFormat(const std::string& datatype) {
  for (const qfengine::SampleFormat& format : qfengine::sampleFormats()) {
    if (!format.sigmfDatatype.empty() && format.sigmfDatatype == datatype) return format;
  }
  throw py::value_error("no sample format is SigMF datatype " + datatype);
}

// The rate as JSON holds it: an int stays a whole number.
nlohmann::json rateValue(const py::object& rate) {
  if (rate.is_none()) return nullptr;
  // Integers are tested first because they would also convert to double: 48000 is kept as an
  // integer, 48000.0 as a double. An integer too large for long long, such as 2**70, falls through
  // to the double below.
  if (py::isinstance<py::int_>(rate)) {
    try {
      return rate.cast<long long>();
    } catch (const py::cast_error&) {
      // Beyond a whole JSON number: the nearest double.
    }
  }
  return rate.cast<double>();
}

// Needs the GIL: the error is set in Python, then error_already_set picks it up and carries it
// through C++ to the caller.
[[noreturn]] void raiseOSError(const std::exception& error) {
  PyErr_SetString(PyExc_OSError, error.what());
  throw py::error_already_set();
}

// The data file's samples as complex128, an integer format's parts divided by the scale.
py::array_t<std::complex<double>> recordedSamples(const qfrecording::Recording& recording) {
  std::vector<double> interleaved;
  {
    // Covers opening, reading and closing the file, since the reader is destroyed before the GIL
    // comes back. No Python object may be used in this block; the numpy array is made after it.
    const py::gil_scoped_release released;
    const qfrecording::RecordedSamples opened =
        qfrecording::openRecordedSamples(recording, recording.scale.value_or(1.0));
    std::vector<double> buffer(size_t{1} << 15);
    for (;;) {
      // `got` counts doubles, not complex samples, and 0 marks the end. A short read is normal, so
      // only the first `got` places of the buffer are appended.
      const size_t got = opened.reader->read(buffer);
      if (got == 0) break;
      interleaved.insert(interleaved.end(), buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(got));
    }
  }
  py::array_t<std::complex<double>> samples(static_cast<py::ssize_t>(interleaved.size() / 2));
  std::complex<double>* values = samples.mutable_data();
  for (size_t i = 0; i < interleaved.size() / 2; ++i) {
    values[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  }
  return samples;
}

py::object recordedModel(const std::optional<qfrecording::RecordedModel>& model) {
  if (!model) return py::none();
  py::dict params;
  const auto rows = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    // Row i of the table and parameter i belong together, so the dict is keyed by option name with
    // no lookup. paramArray() copies each value, which lets the dict outlive the recording.
    params[py::str(std::string(rows[i].option))] = paramArray(model->params.get(i));
  }
  std::optional<int64_t> frameLength;
  if (model->signal.inputDims) {
    // The length is the product of all dimensions: 100 by 2 gives 200. Without stated dimensions
    // frame_length stays None.
    int64_t values = 1;
    for (const int32_t dim : model->signal.inputDims->dims) values *= dim;
    frameLength = values;
  }
  py::dict described;
  described["params"] = params;
  described["frame_based"] = model->signal.frameData != FRAME_SAMPLE_BASED;
  described["frame_length"] = frameLength;
  described["pulse"] = std::string(qfshaping::pulseName(model->pulse.shape));
  described["rolloff"] = model->pulse.rolloff;
  described["bt"] = model->pulse.bt;
  described["span"] = model->pulse.span;
  described["flushed"] = model->flushed;
  return described;
}

py::dict readRecordingDict(const std::string& path) {
  const qfrecording::Recording recording =
      qfrecording::readRecording(path, qfrecording::ModelNeed::optional);
  py::dict result;
  result["samples"] = recordedSamples(recording);
  result["sample_rate"] = recording.sampleRate;
  result["metadata"] = recording.metadataText;
  result["datatype"] = recording.datatype;
  result["model"] = recordedModel(recording.model);
  // Set to None first so that the key is present even for a recording without packets.
  result["packets"] = py::none();
  if (recording.packets) {
    const qfrecording::RecordedPackets& packets = *recording.packets;
    py::dict frame;
    frame["packet_bytes"] = packets.payloadBytes;
    frame["pilots"] = packets.format.pilotSpacing;
    frame["preamble"] = packets.format.preambleSymbols;
    frame["gap"] = packets.gap;
    result["packets"] = frame;
  }
  return result;
}

}  // namespace

SessionModel sessionModel(const Session& session, bool flushed) {
  SessionModel model;
  model.params = session.dialogParams();
  model.signal.frameData = session.frameBased() ? FRAME_BASED : FRAME_SAMPLE_BASED;
  // Stored as a single dimension, so the product taken in recordedModel() gives the same frame
  // length back.
  model.signal.inputDims = qfengine::PortShape{{session.frameLength()}};
  model.pulse = session.pulseRecord(flushed);
  return model;
}

void writeSessionRecording(const SessionModel& model, const std::string& path,
                           const py::array_t<std::complex<double>, py::array::c_style>& samples,
                           const std::string& datatype, const py::object& sampleRate) {
  qfrecording::SigmfRecording described;
  described.format = &recordingFormat(datatype);
  described.recorder = "quarnelflux " QF_VERSION " (Python)";
  // The rate, like the description and the sample pointer, is read from Python while the GIL is
  // held; the write below uses only C++ data.
  described.sampleRate = rateValue(sampleRate);
  described.pulse = nlohmann::json::parse(model.pulse);
  described.description = description(model.params, model.signal.frameData != FRAME_SAMPLE_BASED);
  const std::span<const double> interleaved(reinterpret_cast<const double*>(samples.data()),
                                            2 * static_cast<size_t>(samples.size()));
  try {
    const py::gil_scoped_release released;
    qfrecording::writeRecording(path, described, model.params, model.signal, interleaved);
  } catch (const qfengine::UsageError& error) {
    // The GIL is held again here, as leaving the try block ended its release. Only UsageError
    // becomes OSError; other exceptions pass through unchanged.
    raiseOSError(error);
  }
}

void addRecording(py::module_& m) {
  m.def("read_recording", &readRecordingDict, py::arg("path"),
        "A SigMF recording: a dict of samples (complex128), sample_rate (or None), metadata "
        "(the JSON text), datatype and model (None when it states none, else a dict of params, "
        "frame_based, frame_length, pulse, rolloff, bt, span and flushed).");
}

}  // namespace qfpython
