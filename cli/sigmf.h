// A SigMF recording of modulate's output: the samples in NAME.sigmf-data and, beside them,
// NAME.sigmf-meta, one JSON object with the datatype, the format version, the recorder, a
// description of the model, its sample rate when a clock was given, one capture at
// sample 0, and the model's parameters and signal options under the extension namespace
// "quarnelflux", where a NaN or an infinity, which JSON has no number for, is the string
// "NaN", "Infinity" or "-Infinity".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dialog_param_rows.h"
#include "engine/sample_formats.h"
#include "engine/signal_options.h"

namespace qfcli {

struct SigmfPaths {
  std::string data;
  std::string meta;
};

// The metadata key of an extension field: "quarnelflux:" and the name, '-' written '_'.
std::string sigmfKey(std::string_view name);
// The frame setting a recording names ("frame-based", "sample-based", "unresolved").
std::optional<int32_t> frameSettingNamed(std::string_view name);

// Whether the output name asks for a recording by its ending, ".sigmf-data".
bool isSigmfDataName(const std::string& path);
// NAME.sigmf-data and NAME.sigmf-meta: NAME is the output name without its ending when it
// ends in .sigmf-data or .sigmf-meta, else the whole name.
SigmfPaths sigmfPaths(const std::string& output);

struct SigmfRecording {
  // One a recording holds (its SigMF datatype not empty).
  const qfengine::SampleFormat* format = &qfengine::defaultRecordingFormat();
  std::string description;
  std::optional<double> sampleRate;  // finite and positive; only when a clock was given
  std::optional<double> scale;       // the integer formats' scale
  nlohmann::json pulse;              // the pulse's fields (qfshaping::pulseRecord), if any
};

nlohmann::json sigmfMetadata(const SigmfRecording& recording, const qfengine::DialogParams& params,
                             const qfengine::SignalOptions& signal);

}  // namespace qfcli
