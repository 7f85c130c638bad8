// The compiled model as JSON, for `qfmod compile`:
// {"input":{"dims":[..],"width":..,"frameData":..,"sampleTime":..,"offset":..},
//  "output":{same keys},"workVectors":[{"name":..,"width":..,"dataTypeId":..,"complex":..},..]}
#pragma once

#include <nlohmann/json.hpp>

#include "engine/model.h"

namespace qfcli {

nlohmann::ordered_json describeCompiledModel(const qfengine::Model& model);

}  // namespace qfcli
