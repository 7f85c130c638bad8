#include "cli/commands/compile_json.h"

#include <cmath>

namespace qfcli {
namespace {

// inf and nan are not JSON: they print as null. Whole values print without a fraction.
nlohmann::ordered_json number(double value) {
  if (!std::isfinite(value)) return nullptr;
  if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
    return static_cast<int64_t>(value);
  }
  return value;
}

nlohmann::ordered_json describePort(const PortRecord& port, double sampleRate) {
  nlohmann::ordered_json dims = nlohmann::ordered_json::array();
  for (int32_t i = 0; port.dims != nullptr && i < port.numDims; ++i) dims.push_back(port.dims[i]);
  return {{"dims", dims},
          {"width", port.width},
          {"frameData", port.frameData},
          {"sampleTime", number(port.sampleTime)},
          {"sampleRate", number(sampleRate)},
          {"offset", number(port.offset)}};
}

}  // namespace

nlohmann::ordered_json describeCompiledModel(const qfengine::Model& model,
                                             std::optional<double> outputSampleRate) {
  nlohmann::ordered_json vectors = nlohmann::ordered_json::array();
  for (const WorkVectorRecord& vector : model.workVectors()) {
    vectors.push_back({{"name", vector.name != nullptr ? nlohmann::ordered_json(vector.name)
                                                       : nlohmann::ordered_json(nullptr)},
                       {"width", vector.width},
                       {"dataTypeId", vector.dataTypeId},
                       {"complex", vector.complex}});
  }
  const PortRecord& output = model.outputPort();
  return {
      {"input", describePort(model.inputPort(), qfengine::elementsPerSecond(model.inputPort()))},
      {"output",
       describePort(output, outputSampleRate.value_or(qfengine::elementsPerSecond(output)))},
      {"workVectors", vectors}};
}

}  // namespace qfcli
