/*
 * Builds the metadata document in memory and turns it into text; writing the file is left to the
 * caller. sigmfMetadata starts with the standard fields, then adds the parameters, the signal
 * options, the pulse and the extra fields under extension keys. The helpers choose a JSON form for
 * each value that the recording reader can take back, with null for an unset shape and strings for
 * non-finite numbers.
 */
#include "recording/sigmf_writer.h"

#include <vector>

#include "recording/sigmf_keys.h"

namespace qfrecording {
namespace {

nlohmann::json numbers(const double* values, size_t count) {
  nlohmann::json list = nlohmann::json::array();
  for (size_t i = 0; i < count; ++i) list.push_back(recordedNumber(values[i]));
  return list;
}

// A parameter as the block receives it: a code parameter by its name when it holds one of
// the codes, else a number, a list (a row or a column) or a list of rows; [] when empty.
nlohmann::json paramValue(const qfengine::DialogParamRow& spec, const zyArray* value) {
  const size_t rows = zyGetM(value);
  const size_t columns = zyGetN(value);
  const double* data = zyGetPr(value);
  // Also keeps a null data pointer from being read below.
  if (data == nullptr || rows * columns == 0) return nlohmann::json::array();
  if (rows * columns == 1) {
    // Parameters without codes have nothing to loop over and fall through to the number.
    for (const qfengine::CodeName& code : spec.codes) {
      if (data[0] == code.code) return std::string(code.name);
    }
    return recordedNumber(data[0]);
  }
  // Orientation is not kept: a 3 x 1 column and a 1 x 3 row give the same list, which is read back
  // as a row.
  if (rows == 1 || columns == 1) return numbers(data, rows * columns);
  nlohmann::json matrix = nlohmann::json::array();
  for (size_t r = 0; r < rows; ++r) {
    std::vector<double> row;
    // With 2 rows and the data 1 to 6, row 0 takes indexes 0, 2 and 4, giving [[1, 3, 5], [2, 4,
    // 6]].
    for (size_t c = 0; c < columns; ++c) row.push_back(data[c * rows + r]);  // by column
    matrix.push_back(numbers(row.data(), row.size()));
  }
  return matrix;
}

nlohmann::json dims(const std::optional<qfengine::PortShape>& shape) {
  // Null says that the shape was not set; the key is still written, because the reader requires
  // it.
  if (!shape) return nullptr;
  return shape->dims;
}

}  // namespace

// Later assignments win, so a pulse or extra field whose key equals an earlier one replaces it.
// recording.format must not be null.
nlohmann::json sigmfMetadata(const SigmfRecording& recording, const qfengine::DialogParams& params,
                             const qfengine::SignalOptions& signal) {
  nlohmann::json global = {
      {keys::DATATYPE, std::string(recording.format->sigmfDatatype)},
      {keys::VERSION, SIGMF_VERSION},
      {keys::RECORDER, recording.recorder},
      {keys::DESCRIPTION, recording.description},
      {keys::EXTENSIONS,
       {{{"name", EXTENSION}, {"version", EXTENSION_VERSION}, {"optional", true}}}},
  };
  if (!recording.sampleRate.is_null()) global[keys::SAMPLE_RATE] = recording.sampleRate;
  const auto specs = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    global[sigmfKey(specs[i].option)] = paramValue(specs[i], params.get(i));
  }
  global[sigmfKey(keys::FRAME)] = frameSettingName(signal.frameData);
  global[sigmfKey(keys::INPUT_DIMS)] = dims(signal.inputDims);
  global[sigmfKey(keys::OUTPUT_DIMS)] = dims(signal.outputDims);
  // Just one of the two keys is written, and which one it is records the port.
  global[sigmfKey(signal.sampleTimePort == qfengine::SampleTimePort::input
                      ? keys::SAMPLE_TIME
                      : keys::OUTPUT_SAMPLE_TIME)] = recordedNumber(signal.sampleTime);
  global[sigmfKey(keys::OFFSET)] = recordedNumber(signal.offset);
  if (recording.scale) global[sigmfKey(keys::SCALE)] = recordedNumber(*recording.scale);
  // An unset pulse is null, not an object, and adds no keys.
  if (recording.pulse.is_object()) {
    for (const auto& [name, value] : recording.pulse.items()) global[sigmfKey(name)] = value;
  }
  for (const auto& [name, value] : recording.fields.items()) global[sigmfKey(name)] = value;
  return {{"global", global},
          {keys::CAPTURES, {{{keys::SAMPLE_START, 0}}}},
          {keys::ANNOTATIONS, nlohmann::json::array()}};
}

// nlohmann::json keeps object keys sorted, so the text does not depend on the order in which
// fields were added. dump throws if a string is not valid UTF-8.
std::string metadataText(const nlohmann::json& metadata) {
  return metadata.dump(2) + "\n";
}

}  // namespace qfrecording
