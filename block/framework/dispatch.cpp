/*
 * Turns a flag number into one call on the block's callbacks. The entry point reads the flag with
 * directCallFlag and passes it to dispatchDirectCall, which gathers the proposal values from the
 * record and switches on the flag. Some cases call the block's functions directly, while the
 * others go through callSlot and so depend on what fillMethodSlots or the engine put in the
 * record. Nothing is returned: a call that cannot be made shows only as a message in errorStatus.
 */
#include "block/framework/dispatch.h"

#include "block/constellation/constellation.h"
#include "block/framework/configuration.h"
#include "block/output/outputs.h"
#include "block/rules/param_read.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/call_flags.h"

namespace {

constexpr const char* INVALID_FLAG_MESSAGE = "Invalid flag encountered in tavrodyn";
constexpr int32_t TASK_FROM_CALL_PORT = -2;
// The sizes query's flag is never a direct call's; truncateToInt32 also gives it for values
// that fit no int32.
constexpr int32_t NO_CALLBACK_FLAG = CALL_SIZES_QUERY;

// Calls the slot when it is filled, else stores the message for an unexpected call.
template <typename Slot, typename... Args>
void callSlot(BlockRecord* record, Slot slot, const char* unexpected, Args... args) {
  // The null test must come before the call, since several slots are deliberately left empty and
  // calling through one would crash.
  if (slot == nullptr) {
    record->errorStatus = unexpected;
    return;
  }
  slot(record, args...);
}

// The sizes query sets this bit on an engine record just after filling its slots. It decides which
// member of a port's shape slot may be read: dims when set, width when clear.
bool inDimensionMode(const BlockRecord* record) {
  return (record->sizes[SIZES_FLAGS] & FLAG_DIMENSION_MODE) != 0;
}

}  // namespace

// The count is tested before the array is indexed, so a call with only 3 arguments never reads
// prhs[3]. With a fourth argument of 117.8 the result is 117, the start flag.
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

// The record must not be null, as its slots and sizes are read before the flag is looked at. Every
// proposal value is fetched up front, whichever flag came, so each needs a fallback for a record
// without engineInfo.
void dispatchDirectCall(BlockRecord* record, int32_t flag) {
  const MethodSlots& slots = record->methods;
  const EngineInfo* info = record->engineInfo;
  const int32_t port = record->sizes[SIZES_CALL_PORT];
  // Port proposals travel in engineInfo; a record without one proposes nothing.
  const int32_t value = info != nullptr ? info->callValue : 0;
  const DimsInfo* dims = info != nullptr ? info->callDims : nullptr;
  const double sampleTime = info != nullptr ? info->callSampleTime : -1.0;
  const double offset = info != nullptr ? info->callOffset : 0.0;
  // Value-initialised, so its slots are all null. A record without extraMethods then takes the
  // ordinary empty-slot route in callSlot, and the cases below need no null test of their own.
  const ExtraMethods empty{};
  const ExtraMethods& extra = record->extraMethods != nullptr ? *record->extraMethods : empty;

  switch (flag) {
    case CALL_CONFIGURE_SAMPLE_TIMES:
      mdlConfigureSampleTimes(record);
      return;
    case CALL_INITIALIZE_CONDITIONS:
      // The slot only gates this call: what runs is mdlInitializeConditions itself, whatever
      // function the slot holds.
      if (slots.initializeConditions == nullptr) {
        record->errorStatus = "Unexpected call to mdlInitializeConditions";
        return;
      }
      mdlInitializeConditions(record);
      return;
    case CALL_NEXT_VARIABLE_HIT:
      varHitUnsupported(record);
      return;
    case CALL_OUTPUTS:
      // A call port of 3, for example, becomes task 0, and only -2 is passed through.
      mdlComputeOutputs(record, outputTask(port));
      return;
    case CALL_NOTHING:
      return;
    case CALL_ZERO_CROSSINGS:
      zeroCrossingsUnsupported(record);
      return;
    case CALL_WORK_WIDTHS:
      return callSlot(record, slots.setWorkWidths, "Unexpected call to mdlSetWorkWidths");
    case CALL_CHECK_PARAMETERS:
      return callSlot(record, slots.checkParameters, "Unexpected call to mdlCheckParameters");
    case CALL_INPUT_DATA_TYPE:
      // fillMethodSlots leaves both data type slots null, so a record still in that state answers
      // these two flags with the message.
      return callSlot(record, slots.inputPortDataType, "Unexpected call to mdlSetInputPortDataType",
                      port, value);
    case CALL_OUTPUT_DATA_TYPE:
      return callSlot(record, slots.outputPortDataType,
                      "Unexpected call to mdlSetOutputPortDataType", port, value);
    case CALL_INPUT_WIDTH:
      // In dimension mode the width member is never read and the call is reported as unexpected.
      // The dimension flags below mirror this, so exactly one of the two kinds can reach a
      // callback in a given mode.
      return callSlot(record, inDimensionMode(record) ? nullptr : slots.inputPortShape.width,
                      "Unexpected call to mdlSetInputPortWidth", port, value);
    case CALL_OUTPUT_WIDTH:
      return callSlot(record, inDimensionMode(record) ? nullptr : slots.outputPortShape.width,
                      "Unexpected call to mdlSetOutputPortWidth", port, value);
    case CALL_START:
      // The block's start body is empty, so checking the slot is all that is left to do.
      if (slots.start == nullptr) record->errorStatus = "Unexpected call to mdlStart";
      return;
    case CALL_PROCESS_PARAMETERS:
      return callSlot(record, slots.processParameters, "Unexpected call to mdlProcessParameters");
    case CALL_INPUT_COMPLEXITY:
      return callSlot(record, slots.inputPortComplexSignal,
                      "Unexpected call to mdlSetInputPortComplexSignal", port, value);
    case CALL_OUTPUT_COMPLEXITY:
      return callSlot(record, slots.outputPortComplexSignal,
                      "Unexpected call to mdlSetOutputPortComplexSignal", port, value);
    case CALL_INPUT_SAMPLE_TIME:
      return callSlot(record, slots.inputPortSampleTime,
                      "Unexpected call to mdlSetInputPortSampleTime", port, sampleTime, offset);
    case CALL_OUTPUT_SAMPLE_TIME:
      return callSlot(record, slots.outputPortSampleTime,
                      "Unexpected call to mdlSetOutputPortSampleTime", port, sampleTime, offset);
    case CALL_INPUT_DIMS:
      return callSlot(record, inDimensionMode(record) ? slots.inputPortShape.dims : nullptr,
                      "Unexpected call to mdlSetInputPortDimensionInfo", port, dims);
    case CALL_OUTPUT_DIMS:
      return callSlot(record, inDimensionMode(record) ? slots.outputPortShape.dims : nullptr,
                      "Unexpected call to mdlSetOutputPortDimensionInfo", port, dims);
    case CALL_INPUT_FRAME_DATA:
      // This slot and the three default ones below come from extraMethods, which fillMethodSlots
      // does not touch.
      return callSlot(record, extra.inputPortFrameData,
                      "Unexpected call to mdlSetInputPortFrameData", port, value);
    case CALL_DEFAULT_DIMS:
      return callSlot(record, extra.defaultPortDimensionInfo,
                      "Unexpected call to mdlSetDefaultPortDimensionInfo");
    case CALL_DEFAULT_DATA_TYPES:
      return callSlot(record, extra.defaultPortDataTypes,
                      "Unexpected call to mdlSetDefaultPortDataTypes");
    case CALL_DEFAULT_COMPLEXITY:
      return callSlot(record, extra.defaultPortComplexSignals,
                      "Unexpected call to mdlSetDefaultPortComplexSignals");
    default:
      // The sizes query's flag has no case above, so a missing or unreadable flag argument ends
      // here too.
      record->errorStatus = INVALID_FLAG_MESSAGE;
      return;
  }
}
