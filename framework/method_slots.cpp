// The slots that the sizes query fills in an engine record.
#include "framework/configuration.h"
#include "framework/dispatch.h"
#include "modulation/constellation.h"
#include "modulation/work_widths.h"
#include "params/check_parameters.h"
#include "ports/outputs.h"
#include "ports/port_dimensions.h"
#include "ports/port_sample_times.h"

// Overwrites the slots in place, so calling it again on the same record gives the same result; the
// record must not be null.
void fillMethodSlots(BlockRecord* record) {
  MethodSlots& slots = record->methods;
  slots.configureSizes = mdlConfigureSizes;
  slots.inputPortShape.dims = mdlSetInputPortDimensionInfo;
  slots.outputPortShape.dims = mdlSetOutputPortDimensionInfo;
  // Cleared explicitly so that no earlier pointer stays in the slot; a flag that leads to an empty
  // slot ends in an errorStatus message.
  slots.inputPortDataType = nullptr;
  slots.outputPortDataType = nullptr;
  slots.configureSampleTimes = mdlConfigureSampleTimes;
  slots.inputPortSampleTime = mdlSetInputPortSampleTime;
  slots.outputPortSampleTime = mdlSetOutputPortSampleTime;
  slots.setWorkWidths = mdlSetWorkWidths;
  slots.initializeConditions = mdlInitializeConditions;
  slots.start = mdlStart;
  slots.checkParameters = mdlCheckParameters;
  slots.processParameters = mdlProcessParameters;
  slots.timeOfNextVarHit = varHitUnsupported;
  slots.outputs = mdlComputeOutputs;
  slots.zeroCrossings = zeroCrossingsUnsupported;
  // mdlFinish forwards to mdlStart, so work added to the start callback would also run at finish.
  slots.finish = mdlFinish;
  slots.inputPortComplexSignal = nullptr;
  slots.outputPortComplexSignal = nullptr;
}
