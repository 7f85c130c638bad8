// The names of a SigMF recording: its two files, the keys of its metadata that the writer
// and the reader share, and the encodings of what JSON cannot hold as it is (NaN and the
// infinities, the frame setting).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qfrecording {

namespace keys {
inline constexpr const char* DATATYPE = "core:datatype";
inline constexpr const char* VERSION = "core:version";
inline constexpr const char* RECORDER = "core:recorder";
inline constexpr const char* DESCRIPTION = "core:description";
inline constexpr const char* EXTENSIONS = "core:extensions";
inline constexpr const char* SAMPLE_RATE = "core:sample_rate";
inline constexpr const char* SAMPLE_START = "core:sample_start";
inline constexpr const char* SAMPLE_COUNT = "core:sample_count";
inline constexpr const char* LABEL = "core:label";
inline constexpr const char* COMMENT = "core:comment";
inline constexpr const char* GENERATOR = "core:generator";
inline constexpr const char* FREQUENCY = "core:frequency";
inline constexpr const char* CAPTURES = "captures";
inline constexpr const char* FREQ_LOWER_EDGE = "core:freq_lower_edge";
inline constexpr const char* FREQ_UPPER_EDGE = "core:freq_upper_edge";
inline constexpr const char* ANNOTATIONS = "annotations";
// The extension's own fields, by the names sigmfKey puts under its namespace; each dialog
// parameter is recorded by its option name besides these.
inline constexpr const char* FRAME = "frame";
inline constexpr const char* INPUT_DIMS = "input-dims";
inline constexpr const char* OUTPUT_DIMS = "output-dims";
inline constexpr const char* SAMPLE_TIME = "sample-time";
inline constexpr const char* OUTPUT_SAMPLE_TIME = "output-sample-time";
inline constexpr const char* OFFSET = "offset";
inline constexpr const char* SCALE = "scale";
// The channel the samples went through, its noise and impairments, as qfchannel::channelJson
// writes it.
inline constexpr const char* CHANNEL = "channel";
// The packet frame a packet run sent, as packetRecord writes it.
inline constexpr const char* PACKETS = "packets";
}  // namespace keys

inline constexpr const char* SIGMF_VERSION = "1.2.0";
inline constexpr const char* EXTENSION = "quarnelflux";
inline constexpr const char* EXTENSION_VERSION = "1.0.0";

struct SigmfPaths {
  std::string data;
  std::string meta;
};

// The metadata key of an extension field: "quarnelflux:" and the name, '-' written '_'.
std::string sigmfKey(std::string_view name);
// Whether a metadata key is one of the extension's.
bool isExtensionKey(std::string_view key);

// Whether the output name asks for a recording by its ending, ".sigmf-data".
bool isSigmfDataName(const std::string& path);
// Whether a name is one of a recording's two files, by its ending.
bool isSigmfName(const std::string& path);
// NAME.sigmf-data and NAME.sigmf-meta: NAME is the output name without its ending when it
// ends in .sigmf-data or .sigmf-meta, else the whole name.
SigmfPaths sigmfPaths(const std::string& output);

// The name of a frame setting ("frame-based", "sample-based", "unresolved"), and back.
const char* frameSettingName(int32_t frameData);
std::optional<int32_t> frameSettingNamed(std::string_view name);

// A number as JSON can hold it: NaN and the infinities, which JSON has no number for, as the
// strings "NaN", "Infinity" and "-Infinity", kept apart from any number and from null.
nlohmann::json recordedNumber(double value);
// The number such a value stands for. Throws nlohmann::json::exception for anything else.
double numberRecorded(const nlohmann::json& value);
// Whether a value is one of those three strings.
bool isNonFiniteName(const nlohmann::json& value);

}  // namespace qfrecording
