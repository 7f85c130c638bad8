// The flag codes of vekFunction's two call modes: 0 selects the sizes query, the others a
// direct call on an engine record. Which callback each one reaches, and when the engine
// makes it, is the dispatcher's table (block/framework/dispatch.cpp).
#pragma once

#include <cstdint>

enum CallFlag : int32_t {
  CALL_SIZES_QUERY = 0,
  CALL_CONFIGURE_SAMPLE_TIMES = 101,
  CALL_INITIALIZE_CONDITIONS = 102,
  CALL_NEXT_VARIABLE_HIT = 103,
  CALL_OUTPUTS = 104,
  CALL_NOTHING = 107,  // changes nothing; an engine's cheapest direct call
  CALL_ZERO_CROSSINGS = 108,
  CALL_WORK_WIDTHS = 111,
  CALL_CHECK_PARAMETERS = 112,
  CALL_INPUT_DATA_TYPE = 113,
  CALL_OUTPUT_DATA_TYPE = 114,
  CALL_INPUT_WIDTH = 115,
  CALL_OUTPUT_WIDTH = 116,
  CALL_START = 117,
  CALL_PROCESS_PARAMETERS = 118,
  CALL_INPUT_COMPLEXITY = 120,
  CALL_OUTPUT_COMPLEXITY = 121,
  CALL_INPUT_SAMPLE_TIME = 122,
  CALL_OUTPUT_SAMPLE_TIME = 123,
  CALL_INPUT_DIMS = 126,
  CALL_OUTPUT_DIMS = 127,
  CALL_INPUT_FRAME_DATA = 128,
  CALL_DEFAULT_DIMS = 131,
  CALL_DEFAULT_DATA_TYPES = 132,
  CALL_DEFAULT_COMPLEXITY = 133,
};
