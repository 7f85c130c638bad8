// A SigMF recording's metadata: NAME.sigmf-meta, one JSON object beside the samples in
// NAME.sigmf-data, with the datatype, the format version, the recorder, a description of the
// model, its sample rate when a clock was given, one capture at sample 0, and the model's
// parameters and signal options under the extension namespace "quarnelflux" (sigmf_keys.h),
// where a NaN or an infinity, which JSON has no number for, is the string "NaN", "Infinity"
// or "-Infinity".
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dialog_param_rows.h"
#include "engine/sample_formats.h"
#include "engine/signal_options.h"

namespace qfrecording {

struct SigmfRecording {
  // One a recording holds (its SigMF datatype not empty).
  const qfengine::SampleFormat* format = &qfengine::defaultRecordingFormat();
  std::string recorder = "qfmod " QF_VERSION;
  std::string description;
  // Finite and positive, only when a clock was given; a JSON number, so that a whole rate
  // given as one is written as one.
  nlohmann::json sampleRate;
  std::optional<double> scale;  // the integer formats' scale
  nlohmann::json pulse;         // the pulse's fields (qfshaping::pulseRecord), if any
  // Further extension fields by name (sigmfKey puts them under the namespace): what a stage
  // after the model did to the samples, such as the channel's noise.
  nlohmann::json fields = nlohmann::json::object();
};

nlohmann::json sigmfMetadata(const SigmfRecording& recording, const qfengine::DialogParams& params,
                             const qfengine::SignalOptions& signal);

// The metadata file's text: the JSON indented by two, and a newline.
std::string metadataText(const nlohmann::json& metadata);

}  // namespace qfrecording
