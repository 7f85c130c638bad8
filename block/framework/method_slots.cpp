// The slots that the sizes query fills in an engine record.
#include "block/constellation/constellation.h"
#include "block/framework/configuration.h"
#include "block/framework/dispatch.h"
#include "block/output/outputs.h"
#include "block/params/check_parameters.h"
#include "block/ports/port_dimensions.h"
#include "block/ports/port_sample_times.h"
#include "block/rules/work_widths.h"

// Runs only for a record the engine passed in, before mdlConfigureSizes; a record made by
// createQueryRecord gets no slots. Existing contents of the slots named here are overwritten.
void fillMethodSlots(BlockRecord* record) {
  MethodSlots& slots = record->methods;
  slots.configureSizes = mdlConfigureSizes;
  // Only the dims members are set, which matches the dimension mode bit the sizes query turns on
  // right after this call.
  slots.inputPortShape.dims = mdlSetInputPortDimensionInfo;
  slots.outputPortShape.dims = mdlSetOutputPortDimensionInfo;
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
  slots.finish = mdlFinish;
  // Complexity is not negotiated: mdlConfigureSizes already fixes the input as real and the output
  // as complex.
  slots.inputPortComplexSignal = nullptr;
  slots.outputPortComplexSignal = nullptr;
}
