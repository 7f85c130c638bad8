// The compiled model as JSON, for `qfmod compile`:
// {"input":{"dims":[..],"width":..,"frameData":..,"sampleTime":..,"sampleRate":..,"offset":..},
//  "output":{same keys},"workVectors":[{"name":..,"width":..,"dataTypeId":..,"complex":..},..]}
// A port's sampleRate is its elements a second, the output's the rate given when one was.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "engine/model.h"

namespace qfcli {

nlohmann::ordered_json describeCompiledModel(const qfengine::Model& model,
                                             std::optional<double> outputSampleRate);

}  // namespace qfcli
