#include "block/framework/dispatch.h"

#include "block/constellation/constellation.h"
#include "block/framework/call_arguments.h"
#include "block/framework/configuration.h"
#include "block/output/outputs.h"
#include "block/rules/param_read.h"

namespace {

constexpr const char* INVALID_FLAG_MESSAGE = "Invalid flag encountered in tavrodyn";
constexpr int32_t TASK_FROM_CALL_PORT = -2;
// Flag 0 is the sizes query's, never a direct call's; truncateToInt32 also gives it for
// values that fit no int32.
constexpr int32_t NO_CALLBACK_FLAG = 0;

// Calls the slot when it is filled, else stores the message for an unexpected call.
template <typename Slot, typename... Args>
void callSlot(BlockRecord* record, Slot slot, const char* unexpected, Args... args) {
  if (slot == nullptr) {
    record->errorStatus = unexpected;
    return;
  }
  slot(record, args...);
}

bool inDimensionMode(const BlockRecord* record) {
  return (record->sizes[SIZES_FLAGS] & FLAG_DIMENSION_MODE) != 0;
}

}  // namespace

int32_t directCallFlag(int nrhs, const zyArray* prhs[]) {
  if (nrhs <= FLAG_ARGUMENT || prhs == nullptr || prhs[FLAG_ARGUMENT] == nullptr) {
    return NO_CALLBACK_FLAG;
  }
  const double* data = zyGetPr(prhs[FLAG_ARGUMENT]);
  return data != nullptr ? truncateToInt32(data[0]) : NO_CALLBACK_FLAG;
}

int32_t outputTask(int32_t callPort) {
  return callPort == TASK_FROM_CALL_PORT ? TASK_FROM_CALL_PORT : 0;
}

void dispatchDirectCall(BlockRecord* record, int32_t flag) {
  const MethodSlots& slots = record->methods;
  const EngineInfo* info = record->engineInfo;
  const int32_t port = record->sizes[SIZES_CALL_PORT];
  // Port proposals travel in engineInfo; a record without one proposes nothing.
  const int32_t value = info != nullptr ? info->callValue : 0;
  const DimsInfo* dims = info != nullptr ? info->callDims : nullptr;
  const double sampleTime = info != nullptr ? info->callSampleTime : -1.0;
  const double offset = info != nullptr ? info->callOffset : 0.0;
  const ExtraMethods empty{};
  const ExtraMethods& extra = record->extraMethods != nullptr ? *record->extraMethods : empty;

  switch (flag) {
    case 101:
      mdlConfigureSampleTimes(record);
      return;
    case 102:
      if (slots.initializeConditions == nullptr) {
        record->errorStatus = "Unexpected call to mdlInitializeConditions";
        return;
      }
      mdlInitializeConditions(record);
      return;
    case 103:
      varHitUnsupported(record);
      return;
    case 104:
      mdlComputeOutputs(record, outputTask(port));
      return;
    case 107:
      return;
    case 108:
      zeroCrossingsUnsupported(record);
      return;
    case 111:
      return callSlot(record, slots.setWorkWidths, "Unexpected call to mdlSetWorkWidths");
    case 112:
      return callSlot(record, slots.checkParameters, "Unexpected call to mdlCheckParameters");
    case 113:
      return callSlot(record, slots.inputPortDataType, "Unexpected call to mdlSetInputPortDataType",
                      port, value);
    case 114:
      return callSlot(record, slots.outputPortDataType,
                      "Unexpected call to mdlSetOutputPortDataType", port, value);
    case 115:
      return callSlot(record, inDimensionMode(record) ? nullptr : slots.inputPortShape.width,
                      "Unexpected call to mdlSetInputPortWidth", port, value);
    case 116:
      return callSlot(record, inDimensionMode(record) ? nullptr : slots.outputPortShape.width,
                      "Unexpected call to mdlSetOutputPortWidth", port, value);
    case 117:
      if (slots.start == nullptr) record->errorStatus = "Unexpected call to mdlStart";
      return;
    case 118:
      return callSlot(record, slots.processParameters, "Unexpected call to mdlProcessParameters");
    case 120:
      return callSlot(record, slots.inputPortComplexSignal,
                      "Unexpected call to mdlSetInputPortComplexSignal", port, value);
    case 121:
      return callSlot(record, slots.outputPortComplexSignal,
                      "Unexpected call to mdlSetOutputPortComplexSignal", port, value);
    case 122:
      return callSlot(record, slots.inputPortSampleTime,
                      "Unexpected call to mdlSetInputPortSampleTime", port, sampleTime, offset);
    case 123:
      return callSlot(record, slots.outputPortSampleTime,
                      "Unexpected call to mdlSetOutputPortSampleTime", port, sampleTime, offset);
    case 126:
      return callSlot(record, inDimensionMode(record) ? slots.inputPortShape.dims : nullptr,
                      "Unexpected call to mdlSetInputPortDimensionInfo", port, dims);
    case 127:
      return callSlot(record, inDimensionMode(record) ? slots.outputPortShape.dims : nullptr,
                      "Unexpected call to mdlSetOutputPortDimensionInfo", port, dims);
    case 128:
      return callSlot(record, extra.inputPortFrameData,
                      "Unexpected call to mdlSetInputPortFrameData", port, value);
    case 131:
      return callSlot(record, extra.defaultPortDimensionInfo,
                      "Unexpected call to mdlSetDefaultPortDimensionInfo");
    case 132:
      return callSlot(record, extra.defaultPortDataTypes,
                      "Unexpected call to mdlSetDefaultPortDataTypes");
    case 133:
      return callSlot(record, extra.defaultPortComplexSignals,
                      "Unexpected call to mdlSetDefaultPortComplexSignals");
    default:
      record->errorStatus = INVALID_FLAG_MESSAGE;
      return;
  }
}
