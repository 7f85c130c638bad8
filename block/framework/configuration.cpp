#include "block/framework/configuration.h"

#include "block/params/check_parameters.h"
#include "block/ports/port_messages.h"
#include "quarnelflux/dialog_params.h"

namespace {

constexpr int32_t OPTIONS = 2;
constexpr uint32_t PARAM_ATTRIBUTE_BIT = 0x1;
constexpr int32_t WORK_VECTORS_UNKNOWN = -1;
constexpr double SAMPLE_TIME_UNKNOWN = -1.0;

// Asks the engine for one port of a kind; false when it refuses or offers no entry, or
// answers yes without giving the port record the block then sets.
bool declareOnePort(PortCountEntry entry, void* context, PortRecord* const& ports) {
  return entry != nullptr && entry(context, 1) != 0 && ports != nullptr;
}

// An absent dimension entry counts as success.
bool recordDefaultDims(BlockRecord* record, PortDimsEntry entry) {
  return entry == nullptr || entry(record, 0, &DEFAULT_DIMS_INFO) != 0;
}

PortDimsEntry inputDimsEntry(const BlockRecord* record) {
  return record->engineInfo != nullptr ? record->engineInfo->setInputPortDimensionInfo : nullptr;
}

PortDimsEntry outputDimsEntry(const BlockRecord* record) {
  return record->engineInfo != nullptr ? record->engineInfo->setOutputPortDimensionInfo : nullptr;
}

// Frame setting and sample time are left for propagation; bufferReuse and
// requireContiguous are for the engine, which must hand the input over as one array.
void openInputPort(PortRecord& port) {
  port.frameData = FRAME_UNRESOLVED;
  port.directFeedthrough = 1;  // the output of a step is made from that step's input
  port.complex = 0;
  port.bufferReuse = 0;
  port.requireContiguous = 1;
  port.sampleTime = SAMPLE_TIME_UNKNOWN;
}

void openOutputPort(PortRecord& port) {
  port.frameData = FRAME_UNRESOLVED;
  port.complex = 1;
  port.bufferReuse = 0;
  port.sampleTime = SAMPLE_TIME_UNKNOWN;
}

}  // namespace

void mdlConfigureSizes(BlockRecord* record) {
  record->sizes[SIZES_NUM_PARAMS] = NUM_DIALOG_PARAMS;
  if (record->numDialogParams != NUM_DIALOG_PARAMS) return;
  checkParameterValues(record);
  if (record->errorStatus != nullptr) return;
  record->sizes[SIZES_NUM_SAMPLE_TIMES] = -1;  // the ports carry the sample times

  if (!declareOnePort(record->setNumInputPorts, record->setNumInputPortsContext,
                      record->inputPorts)) {
    return;
  }
  if (!recordDefaultDims(record, inputDimsEntry(record))) return;
  openInputPort(record->inputPorts[0]);

  if (!declareOnePort(record->setNumOutputPorts, record->setNumOutputPortsContext,
                      record->outputPorts)) {
    return;
  }
  if (!recordDefaultDims(record, outputDimsEntry(record))) return;
  openOutputPort(record->outputPorts[0]);

  if (record->setNumWorkVectors == nullptr) return;
  if (record->setNumWorkVectors(record, WORK_VECTORS_UNKNOWN) == 0) return;
  record->sizes[SIZES_OPTIONS] = OPTIONS;
  if (record->paramAttributes == nullptr) return;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) record->paramAttributes[i] |= PARAM_ATTRIBUTE_BIT;
}

void mdlConfigureSampleTimes(BlockRecord* record) {
  // A record without its ports has had nothing propagated.
  if (record->inputPorts == nullptr || record->outputPorts == nullptr) {
    record->errorStatus = "Sample time propagation failed.";
    return;
  }
  const PortRecord& input = record->inputPorts[0];
  const PortRecord& output = record->outputPorts[0];
  if (input.sampleTime == SAMPLE_TIME_UNKNOWN || output.sampleTime == SAMPLE_TIME_UNKNOWN) {
    record->errorStatus = "Sample time propagation failed.";
    return;
  }
  if (output.width == -1 || input.width == -1) {
    record->errorStatus = WIDTH_PROPAGATION_FAILED;
    return;
  }
  int32_t& flags = record->sizes[SIZES_FLAGS];
  flags = (flags & ~FLAG_SAMPLE_TIMES_PENDING) | FLAG_SAMPLE_TIMES_CONFIRMED;
}

void mdlStart(BlockRecord*) {}

void zeroCrossingsUnsupported(BlockRecord* record) {
  record->errorStatus =
      "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
      "mdlZeroCrossings routine";
}

void varHitUnsupported(BlockRecord* record) {
  record->errorStatus =
      "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
      "mdlGetTimeOfNextVarHit routine";
}
