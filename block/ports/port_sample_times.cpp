#include "block/ports/port_sample_times.h"

#include <optional>

#include "block/ports/block_ports.h"
#include "block/rules/rate_rule.h"
#include "block/rules/validation_messages.h"

namespace {

constexpr const char* INPUT_NOT_DISCRETE = "Input signal must be discrete.";
constexpr const char* OUTPUT_NOT_DISCRETE = "Output signal must be discrete.";
constexpr const char* NONZERO_OFFSET = "Non-zero sample time offsets not allowed.";

// Stores the proposal, then tests it; the message of the first failure, or null.
const char* recordAndTest(PortRecord& proposed, double sampleTime, double offset,
                          const char* notDiscrete) {
  proposed.sampleTime = sampleTime;
  proposed.offset = offset;
  // Exact comparisons on purpose: -0.0 is zero, a NaN offset is not, and negative,
  // infinite and NaN periods pass to be scaled like any other.
  if (sampleTime == 0.0) return notDiscrete;
  if (offset != 0.0) return NONZERO_OFFSET;
  return nullptr;
}

void setDerived(BlockRecord* record, PortRecord& other, std::optional<double> period) {
  if (!period) {
    record->errorStatus = SAMPLES_PER_SYMBOL_VALUE;
    return;
  }
  other.sampleTime = *period;
  other.offset = 0.0;
}

}  // namespace

void mdlSetInputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime,
                               double offset) {
  if (!namesTheBlocksPort(record, port)) return;
  if (const char* failure =
          recordAndTest(record->inputPorts[0], sampleTime, offset, INPUT_NOT_DISCRETE)) {
    record->errorStatus = failure;
    return;
  }
  setDerived(record, record->outputPorts[0], outputPeriodFromInput(record, sampleTime));
}

void mdlSetOutputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime,
                                double offset) {
  if (!namesTheBlocksPort(record, port)) return;
  if (const char* failure =
          recordAndTest(record->outputPorts[0], sampleTime, offset, OUTPUT_NOT_DISCRETE)) {
    record->errorStatus = failure;
    return;
  }
  setDerived(record, record->inputPorts[0], inputPeriodFromOutput(record, sampleTime));
}
