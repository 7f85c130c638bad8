// The flag codes of vekFunction's two call modes: 0 selects the sizes query, the others a
// direct call on an engine record. Each note gives the phase the engine calls it in, the slot
// it reaches (whose note in block_record.h says what that callback reads, writes and stores)
// and the call arguments it reads: the port in sizes[SIZES_CALL_PORT] and the value,
// dimensions or period in engineInfo. A direct call stores "Unexpected call to <callback>" for
// a null slot and "Invalid flag encountered in tavrodyn" for a code not listed here.
#pragma once

#include <cstdint>

enum CallFlag : int32_t {
  // Compile time, first: fills the slots, runs configureSizes; raises a bad call.
  CALL_SIZES_QUERY = 0,
  // Compile time, after the proposals: configureSampleTimes, no arguments.
  CALL_CONFIGURE_SAMPLE_TIMES = 101,
  // Run time, at the start: initializeConditions, no arguments.
  CALL_INITIALIZE_CONDITIONS = 102,
  // Run time: timeOfNextVarHit, which refuses.
  CALL_NEXT_VARIABLE_HIT = 103,
  // Run time, each step: outputs, task -2 when the call port is -2, else 0.
  CALL_OUTPUTS = 104,
  // Any time: reads, writes and stores nothing; an engine's cheapest direct call.
  CALL_NOTHING = 107,
  // Run time: zeroCrossings, which refuses.
  CALL_ZERO_CROSSINGS = 108,
  // Compile time, after 101: setWorkWidths, no arguments.
  CALL_WORK_WIDTHS = 111,
  // Run time, after a parameter change: checkParameters, no arguments.
  CALL_CHECK_PARAMETERS = 112,
  // Compile time: inputPortDataType(port, callValue).
  CALL_INPUT_DATA_TYPE = 113,
  // Compile time: outputPortDataType(port, callValue).
  CALL_OUTPUT_DATA_TYPE = 114,
  // Compile time, outside dimension mode only: inputPortShape.width(port, callValue).
  CALL_INPUT_WIDTH = 115,
  // Compile time, outside dimension mode only: outputPortShape.width(port, callValue).
  CALL_OUTPUT_WIDTH = 116,
  // Run time, after 102: checks that the start slot is filled, calls nothing.
  CALL_START = 117,
  // Run time, after a passing 112: processParameters, no arguments.
  CALL_PROCESS_PARAMETERS = 118,
  // Compile time: inputPortComplexSignal(port, callValue).
  CALL_INPUT_COMPLEXITY = 120,
  // Compile time: outputPortComplexSignal(port, callValue).
  CALL_OUTPUT_COMPLEXITY = 121,
  // Compile time: inputPortSampleTime(port, callSampleTime, callOffset).
  CALL_INPUT_SAMPLE_TIME = 122,
  // Compile time: outputPortSampleTime(port, callSampleTime, callOffset).
  CALL_OUTPUT_SAMPLE_TIME = 123,
  // Compile time, in dimension mode only: inputPortShape.dims(port, callDims).
  CALL_INPUT_DIMS = 126,
  // Compile time, in dimension mode only: outputPortShape.dims(port, callDims).
  CALL_OUTPUT_DIMS = 127,
  // Compile time: extraMethods->inputPortFrameData(port, callValue).
  CALL_INPUT_FRAME_DATA = 128,
  // Compile time: extraMethods->defaultPortDimensionInfo, no arguments.
  CALL_DEFAULT_DIMS = 131,
  // Compile time: extraMethods->defaultPortDataTypes, no arguments.
  CALL_DEFAULT_DATA_TYPES = 132,
  // Compile time: extraMethods->defaultPortComplexSignals, no arguments.
  CALL_DEFAULT_COMPLEXITY = 133,
};
