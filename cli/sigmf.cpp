/*
 * Builds the metadata JSON of a recording and the names of its two files. sigmfMetadata fills the
 * core fields first, then writes each dialog parameter and signal option under a key from
 * sigmfKey, while the helpers above it turn single values into JSON. The reader relies on the same
 * sigmfKey, sigmfPaths and frameSettingNamed, so changing a key, a suffix or a setting's name here
 * also changes which recordings can be read back.
 */
#include "cli/sigmf.h"

#include <cmath>
#include <cstring>

namespace qfcli {
namespace {

constexpr const char* DATA_SUFFIX = ".sigmf-data";
constexpr const char* META_SUFFIX = ".sigmf-meta";
constexpr const char* SIGMF_VERSION = "1.2.0";
constexpr const char* EXTENSION = "quarnelflux";
constexpr const char* EXTENSION_VERSION = "1.0.0";

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size check comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A number as JSON can hold it: NaN and the infinities, which JSON has no number for, as the
// strings "NaN", "Infinity" and "-Infinity", kept apart from any number and from null.
nlohmann::json number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

nlohmann::json numbers(const double* values, size_t count) {
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < count; ++i) list.push_back(number(values[i]));
  return list;
}

// A parameter as the block receives it: a code parameter by its name when it holds one of
// the codes, else a number, a list (a row or a column) or a list of rows; [] when empty.
nlohmann::json paramValue(const qfengine::DialogParamRow& spec, const zyArray* value) {
  const size_t rows = zyGetM(value);
  const size_t columns = zyGetN(value);
  const double* data = zyGetPr(value);
  if (data == nullptr || rows * columns == 0) return nlohmann::json::array();
  if (rows * columns == 1) {
    // Only a single value is looked up among the codes; one that matches none, such as NaN, which
    // equals nothing, is written as a number.
    for (const qfengine::CodeName& code : spec.codes) {
      if (data[0] == code.code) return std::string(code.name);
    }
    return number(data[0]);
  }
  // A row and a column both become a flat list, so the orientation is not recorded.
  if (rows == 1 || columns == 1) return numbers(data, rows * columns);
  nlohmann::json matrix = nlohmann::json::array();
  for (size_t r = 0; r < rows; ++r) {
    std::vector<double> row;
    // Elements are stored column by column: in a 2 by 3 matrix, row 1 and column 2 (from zero) is
    // element 2 * 2 + 1 = 5.
    for (size_t c = 0; c < columns; ++c) row.push_back(data[c * rows + r]);  // by column
    matrix.push_back(numbers(row.data(), row.size()));
  }
  return matrix;
}

struct FrameSettingName {
  int32_t frameData;
  const char* name;
};

constexpr FrameSettingName FRAME_SETTINGS[] = {{FRAME_BASED, "frame-based"},
                                               {FRAME_SAMPLE_BASED, "sample-based"},
                                               {FRAME_UNRESOLVED, "unresolved"}};

const char* frameSetting(int32_t frameData) {
  for (const FrameSettingName& setting : FRAME_SETTINGS) {
    if (setting.frameData == frameData) return setting.name;
  }
  // A value missing from the table is reported as its first entry, "frame-based".
  return FRAME_SETTINGS[0].name;
}

nlohmann::json dims(const std::optional<qfengine::PortShape>& shape) {
  // An unset shape becomes JSON null, which the reader turns back into an unset one.
  if (!shape) return nullptr;
  return shape->dims;
}

}  // namespace

std::string sigmfKey(std::string_view name) {
  std::string text = std::string(EXTENSION) + ":" + std::string(name);
  // The name "input-dims" ends up as "quarnelflux:input_dims".
  for (char& c : text) {
    if (c == '-') c = '_';
  }
  return text;
}

std::optional<int32_t> frameSettingNamed(std::string_view name) {
  for (const FrameSettingName& setting : FRAME_SETTINGS) {
    if (name == setting.name) return setting.frameData;
  }
  return std::nullopt;
}

bool isSigmfDataName(const std::string& path) {
  return endsWith(path, DATA_SUFFIX);
}

SigmfPaths sigmfPaths(const std::string& output) {
  std::string base = output;
  for (const char* suffix : {DATA_SUFFIX, META_SUFFIX}) {
    // "run.sigmf-data", "run.sigmf-meta" and "run" all leave the base "run".
    if (endsWith(base, suffix)) base.resize(base.size() - std::strlen(suffix));
  }
  return {base + DATA_SUFFIX, base + META_SUFFIX};
}

nlohmann::json sigmfMetadata(const SigmfRecording& recording, const qfengine::DialogParams& params,
                             const qfengine::SignalOptions& signal) {
  nlohmann::json global = {
      {"core:datatype", std::string(recording.format->sigmfDatatype)},
      {"core:version", SIGMF_VERSION},
      {"core:recorder", "qfmod " QF_VERSION},
      {"core:description", recording.description},
      {"core:extensions",
       {{{"name", EXTENSION}, {"version", EXTENSION_VERSION}, {"optional", true}}}},
  };
  if (recording.sampleRate) global["core:sample_rate"] = *recording.sampleRate;
  const auto specs = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    // The rows and the parameters share one index, so row i describes the value of parameter i.
    global[sigmfKey(specs[i].option)] = paramValue(specs[i], params.get(i));
  }
  global[sigmfKey("frame")] = frameSetting(signal.frameData);
  global[sigmfKey("input-dims")] = dims(signal.inputDims);
  global[sigmfKey("output-dims")] = dims(signal.outputDims);
  // The key itself records which port the time belongs to: the reader takes the presence of the
  // output key as the output port.
  global[sigmfKey(signal.sampleTimePort == qfengine::SampleTimePort::input
                      ? "sample-time"
                      : "output-sample-time")] = number(signal.sampleTime);
  global[sigmfKey("offset")] = number(signal.offset);
  if (recording.scale) global[sigmfKey("scale")] = number(*recording.scale);
  // A pulse that was never set is JSON null, not an object, and adds no fields.
  if (recording.pulse.is_object()) {
    for (const auto& [name, value] : recording.pulse.items()) global[sigmfKey(name)] = value;
  }
  return {{"global", global},
          {"captures", {{{"core:sample_start", 0}}}},
          {"annotations", nlohmann::json::array()}};
}

}  // namespace qfcli
