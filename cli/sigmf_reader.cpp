/*
 * Rebuilds a model from a recording's metadata file; the data file is only named, not opened.
 * readSigmfRecording parses the JSON, picks the sample format by its datatype, turns each dialog
 * parameter into text with literal and hands that to parseDialogParamOption, then reads the signal
 * options, scale, pulse and flush flag directly. Errors of the JSON library on the way, such as a
 * missing key or a wrong type, come out as UsageError with the metadata file's label in front.
 */
#include "cli/sigmf_reader.h"

#include <cstdio>
#include <fstream>
#include <limits>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cli/array_literal.h"
#include "cli/model_options.h"
#include "cli/sigmf.h"
#include "engine/errors.h"
#include "shaping/pulse_record.h"

namespace qfcli {
namespace {

// A recorded number: JSON's own, or the strings "NaN", "Infinity" and "-Infinity" that stand
// for the values JSON has no number for.
double recordedNumber(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  // Any other string reaches this conversion too, which throws a type error that
  // readSigmfRecording reports.
  return value.get<double>();
}

// The array literal of a recorded parameter: a code name, a number, a list, a list of rows.
std::string literal(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // The three special strings are numbers in disguise; any other string is passed on as a code
    // name for the parser to judge.
    return text == "NaN" || text == "Infinity" || text == "-Infinity"
               ? numberLiteral(recordedNumber(value))
               : text;
  }
  if (value.is_number()) return numberLiteral(value.get<double>());
  std::string text;
  // Rows are joined by ';' and the elements of a row by ',', so [[1,2],[3,4]] takes the form
  // 1,2;3,4. An empty list gives an empty text.
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i].is_array()) {
      text += (i == 0 ? "" : ";") + literal(value[i]);
    } else {
      text += (i == 0 ? "" : ",") + numberLiteral(recordedNumber(value[i]));
    }
  }
  return text;
}

// The result refers into `global`, so it is good only while the parsed document lives.
const nlohmann::json& field(const nlohmann::json& global, std::string_view name,
                            const std::string& label) {
  const auto found = global.find(sigmfKey(name));
  if (found == global.end()) {
    throw qfengine::UsageError(label + ": no " + sigmfKey(name) +
                               "; only a recording qfmod wrote describes its model");
  }
  return *found;
}

std::optional<qfengine::PortShape> dims(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  return qfengine::PortShape{value.get<std::vector<int32_t>>()};
}

}  // namespace

bool isSigmfName(const std::string& path) {
  // The metadata path equals the given one only when that already ends in .sigmf-meta: "a" gives
  // "a.sigmf-meta", which differs.
  return isSigmfDataName(path) || sigmfPaths(path).meta == path;
}

RecordedModel readSigmfRecording(const std::string& path) {
  const SigmfPaths paths = sigmfPaths(path);
  const std::string label = "metadata file " + paths.meta;
  std::ifstream stream(paths.meta);
  if (!stream) throw qfengine::UsageError("Cannot read " + label);
  RecordedModel recorded;
  recorded.dataPath = paths.data;
  // The outer catch takes the JSON library's exceptions only; a UsageError thrown inside passes
  // through with its own message.
  try {
    const nlohmann::json meta = nlohmann::json::parse(stream);
    const nlohmann::json& global = meta.at("global");
    const std::string datatype = global.at("core:datatype").get<std::string>();
    for (const qfengine::SampleFormat& format : qfengine::sampleFormats()) {
      // Formats without a SigMF datatype are skipped, so an empty datatype in the metadata cannot
      // match one of them.
      if (!format.sigmfDatatype.empty() && format.sigmfDatatype == datatype) {
        recorded.format = &format;
      }
    }
    if (recorded.format == nullptr) {
      throw qfengine::UsageError(label + ": datatype \"" + datatype + "\" is not one qfmod writes");
    }
    const auto specs = qfengine::dialogParamRows();
    for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
      const std::string key = sigmfKey(specs[i].option);
      // Each parameter has to be present: field throws on the first one missing instead of leaving
      // a default in place.
      recorded.params.set(
          i, parseDialogParamOption(i, key, literal(field(global, specs[i].option, label))));
    }
    const std::string frame = field(global, "frame", label).get<std::string>();
    const std::optional<int32_t> frameData = frameSettingNamed(frame);
    if (!frameData) throw qfengine::UsageError(label + ": unknown frame setting \"" + frame + "\"");
    recorded.signal.frameData = *frameData;
    recorded.signal.inputDims = dims(field(global, "input-dims", label));
    recorded.signal.outputDims = dims(field(global, "output-dims", label));
    // If both time keys are present, the output one wins and the other is not read; with neither,
    // field throws.
    if (global.contains(sigmfKey("output-sample-time"))) {
      recorded.signal.sampleTimePort = qfengine::SampleTimePort::output;
      recorded.signal.sampleTime = recordedNumber(global.at(sigmfKey("output-sample-time")));
    } else {
      recorded.signal.sampleTime = recordedNumber(field(global, "sample-time", label));
    }
    recorded.signal.offset = recordedNumber(field(global, "offset", label));
    if (global.contains(sigmfKey("scale"))) {
      recorded.scale = recordedNumber(global.at(sigmfKey("scale")));
    }
    // The pulse's fields without their namespace; a recording without them is held.
    nlohmann::json pulse = nlohmann::json::object();
    // Only these four names are copied, so other extension fields do not reach pulseFromRecord;
    // with none present it gets an empty object.
    for (const char* name : {"pulse", "rolloff", "bt", "span"}) {
      if (global.contains(sigmfKey(name))) pulse[name] = global.at(sigmfKey(name));
    }
    // std::invalid_argument is not a JSON library exception, so the outer catch would miss it; it
    // is translated here.
    try {
      recorded.pulse = qfshaping::pulseFromRecord(pulse);
    } catch (const std::invalid_argument& error) {
      throw qfengine::UsageError(label + ": " + sigmfKey("pulse") + ": " + error.what());
    }
    // An absent field means false, while one that is not a boolean throws and is reported below.
    recorded.flushed = global.value(sigmfKey("flush"), false);
  } catch (const nlohmann::json::exception& error) {
    throw qfengine::UsageError(label + ": " + error.what());
  }
  return recorded;
}

}  // namespace qfcli
