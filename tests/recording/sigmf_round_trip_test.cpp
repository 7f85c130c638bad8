// The recording's writer and reader together: what one writes the other gives back exactly,
// hostile metadata is refused with a message that names the file and the field, and a whole
// recording is written as its pair or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "recording/recording_writer.h"
#include "recording/sigmf_keys.h"
#include "recording/sigmf_reader.h"
#include "tests/cli/qfmod_runner.h"

namespace {

using nlohmann::json;
using qfrecording::ModelNeed;
using qfrecording::readRecording;

// Copies an array's elements out in storage order, by column. An array without a data pointer
// gives an empty vector.
std::vector<double> valuesOf(const zyArray* array) {
  const double* data = zyGetPr(array);
  return data == nullptr ? std::vector<double>{}
                         : std::vector<double>(data, data + zyGetNumberOfElements(array));
}

// The size checks come first because the loop indexes both copies by the left one's length. A
// failed ASSERT leaves this function alone, so the caller goes on to the next parameter; index
// tells which one differed.
void expectSameValues(const zyArray* a, const zyArray* b, int index) {
  ASSERT_EQ(zyGetM(a), zyGetM(b)) << index;
  ASSERT_EQ(zyGetN(a), zyGetN(b)) << index;
  const std::vector<double> left = valuesOf(a);
  const std::vector<double> right = valuesOf(b);
  for (size_t i = 0; i < left.size(); ++i) {
    // NaN is recorded as a string and comes back as NaN.
    if (std::isnan(left[i])) {
      EXPECT_TRUE(std::isnan(right[i])) << index;
    } else {
      EXPECT_EQ(left[i], right[i]) << index;
    }
  }
}

std::string repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

// Writes a metadata file with no data file beside it and returns its path, which is enough for the
// tests that look at metadata.
std::string writeMeta(const std::string& name, const json& metadata) {
  return qftest::writeTempFile(name + ".sigmf-meta", metadata.dump());
}

// Sets values that are easily lost on the way through JSON: a matrix, an empty array, an infinity
// and a NaN, along with signal options that differ from their defaults. It then compares
// everything the reader returns with what went in.
TEST(SigmfRoundTrip, WhatTheWriterWritesTheReaderGivesBack) {
  qfengine::DialogParams params;
  params.set(PARAM_MOD_SCHEME, qfhost::makeScalar(SCHEME_GENERAL));
  const double real[] = {1, -1, 0.5, std::numeric_limits<double>::infinity()};
  params.set(PARAM_CONST_REAL, qfhost::makeDoubleArray(2, 2, real));  // a matrix, by column
  // An empty array must come back with its size of 0 by 0, not as a missing field.
  params.set(PARAM_CONST_IMAG, qfhost::makeDoubleArray(0, 0, nullptr));
  params.set(PARAM_AVG_POWER, qfhost::makeScalar(std::numeric_limits<double>::quiet_NaN()));
  params.set(PARAM_SAMPLES_PER_SYMBOL, qfhost::makeScalar(4));
  qfengine::SignalOptions signal;
  signal.frameData = FRAME_SAMPLE_BASED;
  signal.outputDims = qfengine::PortShape{{4, 2}};
  signal.sampleTimePort = qfengine::SampleTimePort::output;
  signal.sampleTime = 0.25;
  signal.offset = -1.5;
  qfrecording::SigmfRecording described;
  described.format = qfengine::findSampleFormat("ci16");
  described.sampleRate = 8000;
  described.scale = 1234.5;
  described.pulse = json{{"pulse", "rrc"}, {"rolloff", 0.25}, {"span", 6}, {"flush", true}};
  const double samples[] = {0.5, -0.25, 1.0, 0.0};
  const std::string path = qftest::tempPath("trip.sigmf-data");
  qfrecording::writeRecording(path, described, params, signal, samples);

  // The recording is written by the name of its data file and read by the bare name, so the reader
  // has to find both files of the pair itself.
  const qfrecording::Recording recording = readRecording(qftest::tempPath("trip"));
  EXPECT_EQ(recording.paths.data, path);
  EXPECT_EQ(std::filesystem::file_size(path), 2 * 4u);  // two ci16 samples
  // The formats are compared as pointers: the reader must hand out the same table entry that
  // findSampleFormat gives.
  EXPECT_EQ(recording.format, described.format);
  EXPECT_EQ(recording.sampleRate, 8000.0);
  EXPECT_EQ(recording.scale, 1234.5);
  ASSERT_TRUE(recording.model);
  const qfrecording::RecordedModel& model = *recording.model;
  // Goes over all the dialog parameters, so those left at their defaults have to survive the trip
  // too.
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    expectSameValues(params.get(i), model.params.get(i), i);
  }
  EXPECT_EQ(model.signal.frameData, FRAME_SAMPLE_BASED);
  // Input dimensions that were not set must come back as not set, rather than as some default
  // size.
  EXPECT_FALSE(model.signal.inputDims);
  ASSERT_TRUE(model.signal.outputDims);
  EXPECT_EQ(model.signal.outputDims->dims, (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(model.signal.sampleTimePort, qfengine::SampleTimePort::output);
  EXPECT_EQ(model.signal.sampleTime, 0.25);
  EXPECT_EQ(model.signal.offset, -1.5);
  EXPECT_EQ(model.pulse.shape, qfshaping::PulseShape::rrc);
  EXPECT_EQ(model.pulse.rolloff, 0.25);
  EXPECT_EQ(model.pulse.span, 6);
  EXPECT_TRUE(model.flushed);
  // JSON has no number for NaN, and the json library would write null for it, so the value is kept
  // as the text "NaN".
  EXPECT_EQ(json::parse(recording.metadataText).at("global").at("quarnelflux:avg_power"), "NaN");
}

// Metadata from another program has none of the extension fields. With ModelNeed::optional it
// reads with an empty model and its text kept; by default the same file is refused, and the whole
// message is pinned down here.
TEST(SigmfRoundTrip, ARecordingWithoutExtensionFieldsHasAModelOnlyWhenOneIsNeeded) {
  const json foreign = {{"global", {{"core:datatype", "cf64_le"}, {"core:sample_rate", "fast"}}}};
  const std::string path = writeMeta("foreign", foreign);
  const qfrecording::Recording recording = readRecording(path, ModelNeed::optional);
  EXPECT_FALSE(recording.model);
  EXPECT_EQ(recording.format, qfengine::findSampleFormat("cf64"));
  EXPECT_FALSE(recording.sampleRate);  // a rate that is no number is none
  EXPECT_EQ(json::parse(recording.metadataText), foreign);
  try {
    readRecording(path);
    FAIL() << "read without a model";
  } catch (const qfengine::UsageError& error) {
    EXPECT_EQ(std::string(error.what()), "metadata file " + path +
                                             ": no quarnelflux:m_ary; only a recording qfmod "
                                             "wrote describes its model");
  }
}

// Starts from metadata that the writer itself makes, spoils one field for each case, and expects a
// UsageError. Because the rest of the file stays valid, the refusal can be traced to that field.
TEST(SigmfRoundTrip, HostileMetadataIsRefusedNamingTheFileAndTheField) {
  qfrecording::SigmfRecording described;
  const json good = qfrecording::sigmfMetadata(described, {}, {});
  // Each message is a fragment to be found in the error, not its full text. Some stop right after
  // the field's name, so the wording that follows may change without breaking the test.
  const struct {
    const char* name;
    const char* key;  // "" removes nothing; the field set to `value`, or removed when null
    json value;
    const char* message;
  } cases[] = {
      {"datatype", "core:datatype", "ri8", "datatype \"ri8\" is not one qfmod writes"},
      {"unknown-code", "quarnelflux:scheme", "chirp", "quarnelflux:scheme: unknown name \"chirp\""},
      {"ragged", "quarnelflux:const_real", json::parse("[[1, 2], [3]]"),
       "quarnelflux:const_real: rows of different lengths"},
      {"object", "quarnelflux:m_ary", json::object(), "quarnelflux:m_ary: not a number or a list"},
      {"text-in-list", "quarnelflux:const_imag", json::parse(R"([0, "one"])"),
       "quarnelflux:const_imag: not a list of numbers"},
      {"frame", "quarnelflux:frame", "every-other", "unknown frame setting \"every-other\""},
      {"missing", "quarnelflux:offset", nullptr, "no quarnelflux:offset"},
      {"pulse", "quarnelflux:pulse", "sinc", "quarnelflux:pulse: "},
      // Each number held to the range of the option that gives it, before any conversion.
      {"dims", "quarnelflux:input_dims", "wide", "quarnelflux:input_dims: Invalid dimensions"},
      {"huge-dims", "quarnelflux:input_dims", json::parse("[1e30]"),
       "quarnelflux:input_dims: Invalid dimensions [1e+30]: expected [W] or [R, C] with whole "
       "numbers from 0 to 2147483647"},
      {"wide-dims", "quarnelflux:output_dims", json::parse("[10000000000]"),
       "quarnelflux:output_dims: Invalid dimensions [10000000000]"},
      {"fractional-dims", "quarnelflux:input_dims", json::parse("[4.5]"),
       "quarnelflux:input_dims: Invalid dimensions [4.5]"},
      {"negative-dims", "quarnelflux:input_dims", json::parse("[2, -1]"),
       "quarnelflux:input_dims: Invalid dimensions [2,-1]"},
      {"three-dims", "quarnelflux:input_dims", json::parse("[1, 2, 3]"),
       "quarnelflux:input_dims: Invalid dimensions [1,2,3]"},
      {"zero-scale", "quarnelflux:scale", 0,
       "quarnelflux:scale: 0 is not a positive finite number"},
      {"negative-scale", "quarnelflux:scale", -3, "quarnelflux:scale: -3 is not a positive"},
      {"nan-scale", "quarnelflux:scale", "NaN", "quarnelflux:scale: \"NaN\" is not a positive"},
      {"infinite-scale", "quarnelflux:scale", "Infinity", "quarnelflux:scale: \"Infinity\" is not"},
      {"text-scale", "quarnelflux:scale", "2", "quarnelflux:scale: \"2\" is not a positive"},
      {"packets-text", "quarnelflux:packets", "many", "quarnelflux:packets: not an object"},
      {"packets-missing", "quarnelflux:packets", json{{"preamble", 128}, {"pilots", 0}},
       "quarnelflux:packets: bytes is not a whole number"},
      {"packets-preamble", "quarnelflux:packets",
       json{{"preamble", 10}, {"pilots", 0}, {"bytes", 100}, {"gap", 0}}, "quarnelflux:packets: "},
      {"packets-bytes", "quarnelflux:packets",
       json{{"preamble", 128}, {"pilots", 0}, {"bytes", 0}, {"gap", 0}},
       "quarnelflux:packets: bytes must be 1 to 65535"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    json metadata = good;
    // A null value means that the field is removed, so this table cannot express a field present
    // with the value null.
    if (c.value.is_null()) {
      metadata["global"].erase(c.key);
    } else {
      metadata["global"][c.key] = c.value;
    }
    const std::string path = writeMeta(c.name, metadata);
    try {
      readRecording(path);
      // A non-fatal failure, so one case that is wrongly accepted does not hide the others.
      ADD_FAILURE() << c.name << ": read";
    } catch (const qfengine::UsageError& error) {
      const std::string message = error.what();
      // rfind with position 0 tests for a prefix: the message must begin with the file's path,
      // while the field's fragment may stand anywhere after it.
      EXPECT_EQ(message.rfind("metadata file " + path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
  }
}

// Covers files that fail before their fields can be judged: nested too deep, too large, not valid
// JSON, absent, or a folder. The error must stay short and on one line even when the offending
// text is 100000 characters long.
TEST(SigmfRoundTrip, MetadataTooDeepLargeOrUnreadableIsRefusedInOneLine) {
  const std::string good = qfrecording::sigmfMetadata({}, {}, {}).dump();
  // Splices a field in at the front of valid metadata: substr(1) drops the opening brace, which
  // the new text supplies again. Working on text lets a value be nested 100000 deep without
  // building it as a json object, and good must hold at least one field for the comma to be valid.
  const auto withField = [&good](const std::string& value) {
    return "{\"quarnelflux:m_ary\": " + value + ", " + good.substr(1);
  };
  const std::string deep = std::string(100000, '[') + "16" + std::string(100000, ']');
  // A folder under the name of a metadata file makes that path exist but not be readable as a
  // file.
  std::filesystem::create_directories(qftest::tempPath("folder.sigmf-meta"));
  const struct {
    const char* name;
    std::string text;  // the metadata file's bytes; none for a path that is not a file
    std::string message;
  } cases[] = {
      {"deep", withField(deep), ": values nested more than 16 deep"},
      {"deep-objects", withField(repeated("{\"a\": ", 50000) + "1" + std::string(50000, '}')),
       ": values nested more than 16 deep"},
      {"huge", withField("[" + std::string(qfrecording::MAX_METADATA_BYTES, '1') + "]"),
       ": more than 4194304 bytes, the most a recording's metadata may hold"},
      {"cut", "{\"global\": {", ": [json.exception.parse_error.101]"},
      {"long-token", "{\"global\": \"" + std::string(100000, 'x') + "\x01\"}",
       ": [json.exception.parse_error.101]"},
      {"long-datatype", json{{"global", {{"core:datatype", std::string(100000, 'x')}}}}.dump(),
       ": datatype \"xxxx"},
      {"absent", "",
       "Cannot read metadata file " + qftest::tempPath("absent.sigmf-meta") +
           ": No such file or directory"},
      {"folder", "",
       "Cannot read metadata file " + qftest::tempPath("folder.sigmf-meta") + ": Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with empty text write nothing: "absent" must stay missing, and "folder" is already a
    // directory.
    if (!c.text.empty()) qftest::writeTempFile(std::string(c.name) + ".sigmf-meta", c.text);
    try {
      readRecording(qftest::tempPath(c.name));
      ADD_FAILURE() << "read";
    } catch (const qfengine::UsageError& error) {
      const std::string message = error.what();
      // On failure the message is cut to 400 characters, so that an error which did quote the
      // whole input does not flood the log.
      EXPECT_NE(message.find(c.message), std::string::npos) << message.substr(0, 400);
      EXPECT_EQ(message.find('\n'), std::string::npos);
      // The bound covers the path inside the message as well, so it also relies on a reasonably
      // short temporary folder name.
      EXPECT_LT(message.size(), 400u);
    }
  }
}

// Metadata grows by an annotation a packet, and the data by the packet's samples, so the
// metadata may hold as many bytes as its data file when that is more than the fixed limit.
TEST(SigmfRoundTrip, MetadataMayHoldAsManyBytesAsItsDataFile) {
  const json good = qfrecording::sigmfMetadata({}, {}, {});
  json metadata = good;
  metadata["annotations"] = json::array();
  const json annotation = {{"core:sample_start", 123456789}, {"core:label", "x"}};
  // Enough annotations to pass the fixed limit on their own. One takes 48 bytes when dumped, so
  // 4194304 / 48 + 1 = 87382 of them make 4194336 bytes before the commas and the other fields.
  const size_t count = qfrecording::MAX_METADATA_BYTES / annotation.dump().size() + 1;
  for (size_t i = 0; i < count; ++i) metadata["annotations"].push_back(annotation);
  // writeMeta dumps the same object, so this is also the size of the file.
  const size_t size = metadata.dump().size();
  ASSERT_GT(size, qfrecording::MAX_METADATA_BYTES);
  for (const bool largerData : {true, false}) {
    SCOPED_TRACE(largerData);
    const std::string name = largerData ? "annotated-large" : "annotated-small";
    const std::string path = writeMeta(name, metadata);
    // The data is zero bytes, as its length alone matters here: either exactly the metadata's size
    // or half the fixed limit.
    qftest::writeTempFile(name + ".sigmf-data",
                          std::string(largerData ? size : qfrecording::MAX_METADATA_BYTES / 2, 0));
    if (largerData) {
      // Metadata exactly as long as its data file is still accepted, so the limit is inclusive.
      // With the smaller data file the fixed 4194304 bytes apply, since the larger of the two
      // limits counts.
      EXPECT_EQ(readRecording(path).metadataText.size(), size);
      continue;
    }
    try {
      readRecording(path);
      ADD_FAILURE() << "read";
    } catch (const qfengine::UsageError& error) {
      EXPECT_EQ(std::string(error.what()),
                "metadata file " + path +
                    ": more than 4194304 bytes, the most a recording's metadata may hold "
                    "(4194304 or as many as its data file)");
    }
  }
}

// Metadata without a packets field gives no packets, and a recorded frame comes back with all four
// of its numbers. Each differs from the others, so two swapped fields would show.
TEST(SigmfRoundTrip, APacketFrameIsReadBackAsRecorded) {
  json metadata = qfrecording::sigmfMetadata({}, {}, {});
  EXPECT_FALSE(readRecording(writeMeta("no-packets", metadata)).packets);
  const qfrecording::RecordedPackets sent{
      .format = {.preambleSymbols = 200, .pilotSpacing = 16}, .payloadBytes = 300, .gap = 1000};
  metadata["global"]["quarnelflux:packets"] = qfrecording::packetRecord(sent);
  const std::optional<qfrecording::RecordedPackets> read =
      readRecording(writeMeta("packets", metadata)).packets;
  // Fatal, because the lines after it dereference the optional.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->format.preambleSymbols, 200u);
  EXPECT_EQ(read->format.pilotSpacing, 16u);
  EXPECT_EQ(read->payloadBytes, 300u);
  EXPECT_EQ(read->gap, 1000u);
}

// Checks both ends of the promise: a failed write leaves no metadata behind, and a successful one
// replaces both files of an earlier pair.
TEST(SigmfRoundTrip, AWholeRecordingIsThePairOrNothing) {
  // A folder that is not there takes neither file.
  const std::string missing = qftest::tempPath("no-such-folder/rec");
  const double samples[] = {1.0, 0.0};
  EXPECT_THROW(qfrecording::writeRecording(missing, {}, {}, {}, samples), qfengine::UsageError);
  EXPECT_FALSE(std::filesystem::exists(missing + ".sigmf-meta"));

  // Over an old pair, both files are the new ones.
  const std::string old = qftest::tempPath("old");
  qftest::writeTempFile("old.sigmf-data", "old samples");
  qftest::writeTempFile("old.sigmf-meta", "old metadata");
  qfrecording::writeRecording(old, {}, {}, {}, samples);
  // The old data file was 11 bytes long, so a size of 8 also shows that nothing of it is left
  // after the new sample.
  EXPECT_EQ(std::filesystem::file_size(old + ".sigmf-data"), 8u);  // one cf32 sample
  // The old metadata was not JSON and would be refused, so a successful read shows that it was
  // replaced. The writer was given no format, and the reader must find the default one.
  EXPECT_EQ(readRecording(old).format, &qfengine::defaultRecordingFormat());
}

}  // namespace
