/*
 * Rebuilds a recording from its two files in two separate steps. readRecording loads the metadata
 * under a size limit, parses it under a nesting limit, and fills a Recording with the sample
 * format, rate, scale, model and packets. openRecordedSamples then takes that Recording, opens the
 * data file, skips to the first capture and sets up the sample reader. The helpers check each
 * value before converting it, and problems in the metadata end as a UsageError whose text begins
 * with the metadata file's name or, for a failed read, contains it.
 */
#include "recording/sigmf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/errors.h"
#include "shaping/pulse_record.h"

namespace qfrecording {
namespace {

// Past this a JSON message (nlohmann's quotes the token it stopped at, whole) is cut.
constexpr size_t MAX_MESSAGE_BYTES = 240;

// A recorded text or a JSON message as a message quotes it, cut at MAX_MESSAGE_BYTES.
std::string cutMessage(std::string message) {
  // The three dots come on top of the limit, so a cut message is 243 bytes long.
  if (message.size() > MAX_MESSAGE_BYTES)
    message.replace(MAX_MESSAGE_BYTES, std::string::npos, "...");
  return message;
}

// The most bytes the metadata may hold: MAX_METADATA_BYTES, or the data file's size when that
// is more.
size_t metadataLimit(const std::string& dataPath) {
  struct stat status {};
  // A data file that is missing or not a regular file has no size to go by, so the fixed limit
  // applies; the missing file is only reported when the samples are opened.
  if (::stat(dataPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return MAX_METADATA_BYTES;
  }
  return std::max(MAX_METADATA_BYTES, static_cast<size_t>(status.st_size));
}

// The metadata file's bytes, at most `limit` of them. Throws UsageError with the system's
// reason when it cannot be read (a folder, a missing file).
std::string metadataBytes(const std::string& path, size_t limit, const std::string& label) {
  // Takes the error number as an argument, so errno is read at the point of failure, before the
  // message is built or the descriptor closed.
  const auto cannotRead = [&label](int error) {
    return qfengine::UsageError("Cannot read " + label + ": " + std::strerror(error));
  };
  // O_NOCTTY keeps a path that names a terminal from becoming the process's controlling terminal,
  // and O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cannotRead(errno);
  // Closes the descriptor on every way out below, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string text;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // The reservation is capped at one byte past the limit, so an oversized file does not cause an
    // allocation of its full size before it is refused.
    text.reserve(std::min(static_cast<size_t>(status.st_size), limit + 1));
  }
  char block[1 << 16];
  // The loop goes on at exactly `limit` bytes, because only the next read tells whether the file
  // ends there: 0 bytes returns the text, more pushes it past the limit and falls through to the
  // throw. The text overshoots by at most one block.
  while (text.size() <= limit) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    // A folder gets this far, since opening one for reading succeeds and only the read fails.
    if (got < 0) throw cannotRead(errno);
    if (got == 0) return text;
    text.append(block, static_cast<size_t>(got));
  }
  throw qfengine::UsageError(label + ": more than " + std::to_string(limit) +
                             " bytes, the most a recording's metadata may hold (" +
                             std::to_string(MAX_METADATA_BYTES) + " or as many as its data file)");
}

// The metadata parsed once, no value nested deeper than MAX_METADATA_NESTING: a reader of
// nested values recurses once a level.
nlohmann::json parseMetadata(const std::string& text, const std::string& label) {
  return nlohmann::json::parse(text, [&label](int depth, nlohmann::json::parse_event_t event,
                                              const nlohmann::json&) {
    // The outermost value starts at depth 0, so 16 nested levels pass and the start of a 17th
    // throws. Throwing from the callback stops the parse before the deeper value is built.
    if (depth >= MAX_METADATA_NESTING && (event == nlohmann::json::parse_event_t::array_start ||
                                          event == nlohmann::json::parse_event_t::object_start)) {
      throw qfengine::UsageError(label + ": values nested more than " +
                                 std::to_string(MAX_METADATA_NESTING) + " deep");
    }
    // True keeps the value; false would silently drop it from the result.
    return true;
  });
}

// Tested before numberRecorded is called on list entries, so a bad one is reported with its field
// name and not as a bare JSON type error.
bool isRecordedNumber(const nlohmann::json& value) {
  return value.is_number() || isNonFiniteName(value);
}

// A recorded parameter: a code name, a number, a list (a 1 x n row) or a list of rows.
qfhost::ArrayPtr recordedParam(int index, const nlohmann::json& value, const std::string& where) {
  // "NaN", "Infinity" and "-Infinity" are strings too, so they are set apart first; otherwise they
  // would be looked up as code names and refused.
  if (value.is_string() && !isNonFiniteName(value)) {
    const std::string& name = value.get_ref<const std::string&>();
    const std::optional<int32_t> code = qfengine::codeNamed(index, name);
    if (!code) throw qfengine::UsageError(where + ": unknown name \"" + cutMessage(name) + "\"");
    return qfhost::makeScalar(static_cast<double>(*code));
  }
  if (isRecordedNumber(value)) return qfhost::makeScalar(numberRecorded(value));
  if (!value.is_array()) throw qfengine::UsageError(where + ": not a number or a list");
  // The writer stores an empty parameter as [], which comes back as a 0 x 0 array.
  if (value.empty()) return qfhost::makeDoubleArray(0, 0, nullptr);
  // The first element decides between a list and a list of rows. In [1, [2]] the inner list then
  // fails as no number, and in [[1], 2] the 2 fails as no row.
  const bool matrix = value.front().is_array();
  const size_t rows = matrix ? value.size() : 1;
  const size_t columns = matrix ? value.front().size() : value.size();
  std::vector<double> data(rows * columns);  // by column
  for (size_t r = 0; r < rows; ++r) {
    const nlohmann::json& row = matrix ? value[r] : value;
    if (!row.is_array() || row.size() != columns) {
      throw qfengine::UsageError(where + ": rows of different lengths");
    }
    for (size_t c = 0; c < columns; ++c) {
      if (!isRecordedNumber(row[c])) throw qfengine::UsageError(where + ": not a list of numbers");
      // Rows are read in turn but stored by column: [[1, 2], [3, 4], [5, 6]] has 3 rows, so the 4
      // (r = 1, c = 1) goes to index 1 * 3 + 1 = 4, and the data is 1, 3, 5, 2, 4, 6.
      data[c * rows + r] = numberRecorded(row[c]);
    }
  }
  return qfhost::makeDoubleArray(rows, columns, data.data());
}

// The result refers into `global`, which must outlive it.
const nlohmann::json& field(const nlohmann::json& global, std::string_view name,
                            const std::string& label) {
  const auto found = global.find(sigmfKey(name));
  if (found == global.end()) {
    throw qfengine::UsageError(label + ": no " + sigmfKey(name) +
                               "; only a recording qfmod wrote describes its model");
  }
  return *found;
}

// A port's shape as --input-dims and --output-dims take it: W or R x C, whole numbers from 0
// to the largest int32_t.
std::optional<qfengine::PortShape> dims(const nlohmann::json& value, const std::string& where) {
  // Null is how the writer records a shape that was not set, so it is accepted and kept apart from
  // an invalid one.
  if (value.is_null()) return std::nullopt;
  qfengine::PortShape shape;
  bool valid = value.is_array() && (value.size() == 1 || value.size() == 2);
  for (size_t i = 0; valid && i < value.size(); ++i) {
    const nlohmann::json& entry = value[i];
    // An entry that is no number becomes -1, which the range test refuses. The range is tested on
    // the double, before the cast, so 3.0 passes, while 2.5 and 3000000000 do not.
    const double number = entry.is_number() ? entry.get<double>() : -1.0;
    valid = number >= 0.0 && number <= INT32_MAX && std::floor(number) == number;
    if (valid) shape.dims.push_back(static_cast<int32_t>(number));
  }
  if (!valid) {
    throw qfengine::UsageError(where + ": Invalid dimensions " + cutMessage(value.dump()) +
                               ": expected [W] or [R, C] with whole numbers from 0 to " +
                               std::to_string(INT32_MAX));
  }
  return shape;
}

// A positive finite number, as --scale takes it.
double positiveNumber(const nlohmann::json& value, const std::string& where) {
  const double number = isRecordedNumber(value) ? numberRecorded(value) : 0.0;
  // Written as a negated condition so that NaN, for which every comparison is false, is refused
  // along with zero, negatives and infinity.
  if (!(number > 0.0 && std::isfinite(number))) {
    throw qfengine::UsageError(where + ": " + cutMessage(value.dump()) +
                               " is not a positive finite number");
  }
  return number;
}

// One extension key is enough, even one that is no model field. A recording with only a scale
// therefore has to state the whole model.
bool statesModel(const nlohmann::json& global) {
  for (const auto& [key, value] : global.items()) {
    if (isExtensionKey(key)) return true;
  }
  return false;
}

// Mirrors sigmfMetadata: the parameters are looked up by the option names of the same rows, then
// the signal options, then the pulse. A wrongly typed value may throw a JSON exception, which
// readRecording turns into a UsageError, so this must be called inside its try block.
RecordedModel recordedModel(const nlohmann::json& global, const std::string& label) {
  RecordedModel recorded;
  const auto specs = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    recorded.params.set(i, recordedParam(i, field(global, specs[i].option, label),
                                         label + ": " + sigmfKey(specs[i].option)));
  }
  const std::string frame = field(global, keys::FRAME, label).get<std::string>();
  const std::optional<int32_t> frameData = frameSettingNamed(frame);
  if (!frameData)
    throw qfengine::UsageError(label + ": unknown frame setting \"" + cutMessage(frame) + "\"");
  recorded.signal.frameData = *frameData;
  recorded.signal.inputDims =
      dims(field(global, keys::INPUT_DIMS, label), label + ": " + sigmfKey(keys::INPUT_DIMS));
  recorded.signal.outputDims =
      dims(field(global, keys::OUTPUT_DIMS, label), label + ": " + sigmfKey(keys::OUTPUT_DIMS));
  // The key that is present tells which port the sample time belongs to. With neither key, the
  // else branch reports the missing sample_time.
  if (global.contains(sigmfKey(keys::OUTPUT_SAMPLE_TIME))) {
    recorded.signal.sampleTimePort = qfengine::SampleTimePort::output;
    recorded.signal.sampleTime = numberRecorded(global.at(sigmfKey(keys::OUTPUT_SAMPLE_TIME)));
  } else {
    recorded.signal.sampleTime = numberRecorded(field(global, keys::SAMPLE_TIME, label));
  }
  recorded.signal.offset = numberRecorded(field(global, keys::OFFSET, label));
  // The pulse's fields without their namespace; a recording without them is held.
  nlohmann::json pulse = nlohmann::json::object();
  for (const char* name : {"pulse", "rolloff", "bt", "span"}) {
    if (global.contains(sigmfKey(name))) pulse[name] = global.at(sigmfKey(name));
  }
  // pulseFromRecord reports a bad pulse as std::invalid_argument, which the caller's handler for
  // JSON exceptions would not catch.
  try {
    recorded.pulse = qfshaping::pulseFromRecord(pulse);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError(label + ": " + sigmfKey("pulse") + ": " + error.what());
  }
  // Absence means not flushed, while a value that is no boolean still throws.
  recorded.flushed = global.value(sigmfKey("flush"), false);
  return recorded;
}

// `format` points into the table that sampleFormats gives; nothing is copied.
struct RecordedFormat {
  const qfengine::SampleFormat* format;
  bool bigEndian;
};

// The format a datatype names: qfmod's own (little-endian, or a byte a part), or the same
// parts in big-endian order ("cf32_be" for "cf32_le").
std::optional<RecordedFormat> recordedFormat(std::string_view datatype) {
  constexpr std::string_view LITTLE = "_le";
  constexpr std::string_view BIG = "_be";
  for (const qfengine::SampleFormat& format : qfengine::sampleFormats()) {
    const std::string_view own = format.sigmfDatatype;
    // A format without a SigMF datatype cannot be named by a recording, so it takes no part in the
    // match.
    if (own.empty()) continue;
    if (own == datatype) return RecordedFormat{&format, false};
    // For "cf32_be" the table's "cf32_le" matches, as both leave "cf32" once the ending is
    // removed. A datatype without a byte order ending can only match exactly, above.
    if (own.ends_with(LITTLE) && datatype.ends_with(BIG) &&
        own.substr(0, own.size() - LITTLE.size()) ==
            datatype.substr(0, datatype.size() - BIG.size())) {
      return RecordedFormat{&format, true};
    }
  }
  return std::nullopt;
}

// The first capture's core:sample_start; 0 when the recording states no capture.
uint64_t firstSampleStart(const nlohmann::json& metadata, const std::string& label) {
  const auto captures = metadata.find("captures");
  if (captures == metadata.end() || !captures->is_array() || captures->empty()) return 0;
  const nlohmann::json& first = captures->front();
  // find gives end() for a value that is no object as well, so a malformed capture counts as
  // starting at 0.
  const auto start = first.find(keys::SAMPLE_START);
  if (start == first.end()) return 0;
  // The parser stores a whole number from 0 up as unsigned, so -1 and 4.0 are both refused here.
  if (!start->is_number_unsigned()) {
    throw qfengine::UsageError(label + ": captures: " + keys::SAMPLE_START +
                               " is not a whole number of samples");
  }
  return start->get<uint64_t>();
}

}  // namespace

// The path may name either file, since both paths are derived from it. The steps build on each
// other: the datatype must be known before the format is looked up, and the model is read only
// when it is required or some extension key is present.
Recording readRecording(const std::string& path, ModelNeed need) {
  Recording recording;
  recording.paths = sigmfPaths(path);
  const std::string label = "metadata file " + recording.paths.meta;
  recording.metadataText =
      metadataBytes(recording.paths.meta, metadataLimit(recording.paths.data), label);
  try {
    const nlohmann::json metadata = parseMetadata(recording.metadataText, label);
    // Refers into `metadata`, so the parsed document has to stay alive to the end of this block.
    const nlohmann::json& global = metadata.at("global");
    recording.datatype = global.at(keys::DATATYPE).get<std::string>();
    const std::optional<RecordedFormat> format = recordedFormat(recording.datatype);
    if (!format) {
      throw qfengine::UsageError(label + ": datatype \"" + cutMessage(recording.datatype) +
                                 "\" is not one qfmod writes");
    }
    recording.format = format->format;
    recording.bigEndian = format->bigEndian;
    recording.sampleStart = firstSampleStart(metadata, label);
    // A rate that is no number is no rate this reader can use, and harms nothing else.
    const auto rate = global.find(keys::SAMPLE_RATE);
    if (rate != global.end() && rate->is_number()) recording.sampleRate = rate->get<double>();
    if (global.contains(sigmfKey(keys::SCALE))) {
      recording.scale =
          positiveNumber(global.at(sigmfKey(keys::SCALE)), label + ": " + sigmfKey(keys::SCALE));
    }
    if (need == ModelNeed::required || statesModel(global)) {
      recording.model = recordedModel(global, label);
    }
    recording.packets = recordedPackets(global, label);
  } catch (const nlohmann::json::exception& error) {
    throw qfengine::UsageError(label + ": " + cutMessage(error.what()));
  }
  return recording;
}

}  // namespace qfrecording

namespace qfrecording {

// The scale is the caller's choice and is not taken from recording.scale, which may be unset.
// `recording` must come from readRecording, as its format pointer is used unchecked.
RecordedSamples openRecordedSamples(const Recording& recording, double scale) {
  RecordedSamples opened;
  opened.file = openInputFile(recording.paths.data);
  std::FILE* file = opened.file.file.get();
  const uint64_t bytes = recording.format->bytes;
  // A start of 0 needs neither a size nor a seek, so input that cannot seek is not refused here.
  if (recording.sampleStart > 0) {
    struct stat status {};
    // Dividing the file size, instead of multiplying the start, keeps a huge recorded start from
    // overflowing; once the test holds, the product below is at most the file size. At 8 bytes a
    // sample, a file of 8000 bytes allows a start of 1000, with nothing left to read, but not
    // 1001.
    const bool holds = bytes > 0 && fstat(fileno(file), &status) == 0 &&
                       static_cast<uint64_t>(status.st_size) / bytes >= recording.sampleStart;
    const uint64_t skipped = holds ? recording.sampleStart * bytes : 0;
    if (!holds || fseeko(file, static_cast<off_t>(skipped), SEEK_SET) != 0) {
      throw qfengine::UsageError("input file " + opened.file.label + ": holds fewer than the " +
                                 std::to_string(recording.sampleStart) +
                                 " samples before its first capture (core:sample_start)");
    }
  }
  // The reader gets the bare file pointer, while opened.file keeps ownership, so the two are
  // returned together.
  opened.reader = std::make_unique<qfengine::StreamSampleReader>(
      file, *recording.format, opened.file.label, scale, recording.bigEndian);
  return opened;
}

}  // namespace qfrecording
