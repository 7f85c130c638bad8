// The engine's per-block record and the engine information it refers to.
//
// Ownership: the engine allocates, fills and frees every record, port record, work vector,
// dimension list and parameter array. The block reads and writes the fields below through
// the pointer it is handed and frees nothing. Every error message stored in errorStatus is a
// constant text that outlives the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarnelflux/zy_array.h"

struct BlockRecord;

inline constexpr int32_t BLOCK_RECORD_VERSION = 5200229;
inline constexpr int SIZES_COUNT = 38;

// Meaning of the sizes entries the block uses.
enum SizesEntry : int {
  SIZES_NUM_OUTPUT_PORTS = 2,
  SIZES_NUM_INPUT_PORTS = 3,
  SIZES_CALL_PORT = 4,
  SIZES_NUM_SAMPLE_TIMES = 6,
  SIZES_NUM_PARAMS = 7,
  SIZES_VERSION = 19,
  SIZES_OPTIONS = 23,
  SIZES_FLAGS = 31,
};

// Bits of sizes[SIZES_FLAGS].
inline constexpr int32_t FLAG_DIMENSION_MODE = 0x1;
inline constexpr int32_t FLAG_PORT_COUNTS_DECLARED = 0x2;
inline constexpr int32_t FLAG_SAMPLE_TIMES_CONFIRMED = 0x800;
inline constexpr int32_t FLAG_SAMPLE_TIMES_PENDING = 0x1000;

inline constexpr int32_t SIM_MODE_NORMAL = 0;
inline constexpr int32_t SIM_MODE_SIZES_ONLY = 1;

inline constexpr int32_t FRAME_UNRESOLVED = -1;
inline constexpr int32_t FRAME_SAMPLE_BASED = 0;
inline constexpr int32_t FRAME_BASED = 1;

// Work-vector element types, the engine's built-in type codes.
inline constexpr int32_t TYPE_DOUBLE = 0;
inline constexpr int32_t TYPE_INT32 = 6;
inline constexpr int32_t TYPE_BOOLEAN = 8;

// A port dimension proposal or setting. `dims` holds numDims entries (when numDims > 0).
struct DimsInfo {
  int32_t width;
  int32_t numDims;
  const int32_t* dims;
  const DimsInfo* next;
};

inline constexpr DimsInfo DEFAULT_DIMS_INFO{-1, -1, nullptr, nullptr};

struct PortRecord {
  int32_t width;    // -1: not yet set
  int32_t numDims;  // entries in dims
  int32_t* dims;    // engine-owned
  void* signal;     // input: contiguous real doubles; output: interleaved re, im doubles
  int32_t complex;  // 0 real, 1 complex
  int32_t dataTypeId;
  int32_t frameData;  // FRAME_SAMPLE_BASED, FRAME_BASED or FRAME_UNRESOLVED
  double sampleTime;  // -1.0: not yet known
  double offset;
  int32_t sampleTimeIndex;    // set by the engine only
  int32_t propagateDims;      // zero: dimension proposals are only recorded
  int32_t directFeedthrough;  // input ports only
  int32_t bufferReuse;        // two-bit setting read by the engine only
  int32_t requireContiguous;  // one-bit setting (input ports) read by the engine only
};

struct WorkVectorRecord {
  int32_t width;
  int32_t dataTypeId;  // TYPE_DOUBLE, TYPE_INT32 or TYPE_BOOLEAN
  int32_t complex;
  void* data;        // engine-allocated; width entries (pairs of doubles when complex)
  const char* name;  // constant text set by the block, for the engine's listings
};

// Bytes of one entry of a work vector: its type's element size, doubled when complex (a pair
// of re, im). 0 for a type code outside the three above, which no engine allocates.
constexpr size_t workEntryBytes(int32_t dataTypeId, int32_t complex) {
  size_t bytes = 0;
  switch (dataTypeId) {
    case TYPE_DOUBLE:
      bytes = sizeof(double);
      break;
    case TYPE_INT32:
      bytes = sizeof(int32_t);
      break;
    case TYPE_BOOLEAN:
      bytes = 1;
      break;
    default:
      return 0;
  }
  return complex != 0 ? 2 * bytes : bytes;
}

constexpr size_t workEntryBytes(const WorkVectorRecord& vector) {
  return workEntryBytes(vector.dataTypeId, vector.complex);
}

using BlockMethod = void (*)(BlockRecord* record);
using PortValueMethod = void (*)(BlockRecord* record, int32_t port, int32_t value);
using PortDimsMethod = void (*)(BlockRecord* record, int32_t port, const DimsInfo* dims);
using PortSampleTimeMethod = void (*)(BlockRecord* record, int32_t port, double sampleTime,
                                      double offset);
using OutputsMethod = void (*)(BlockRecord* record, int32_t task);

// A port-shape slot is reached by width (flags 115/116) outside dimension mode and by
// dimensions (flags 126/127) in it; keeping the two signatures apart means a slot is never
// called with the wrong argument type.
struct PortShapeSlot {
  PortValueMethod width;
  PortDimsMethod dims;
};

// The block's callbacks, which the sizes query fills when it is handed an engine record. Each
// note says when the engine reaches the slot, what the callback reads and writes and what it
// stores in errorStatus on failure; a direct call on a null slot stores "Unexpected call to
// <callback>". Flags 101, 103, 104 and 108 reach their callbacks without reading the slot;
// 102 and 117 only check that theirs is filled.
struct MethodSlots {
  // Compile time, sizes query: reads parameters and entries, opens ports; stores a bad parameter.
  BlockMethod configureSizes;
  // Compile time, flag 115 / 126: records the input, sets or checks the output; stores a bad shape.
  PortShapeSlot inputPortShape;
  // Compile time, flag 116 / 127: records the output, sets or checks the input; stores a bad shape.
  PortShapeSlot outputPortShape;
  // Compile time, flag 113: left null.
  PortValueMethod inputPortDataType;
  // Compile time, flag 114: left null.
  PortValueMethod outputPortDataType;
  // Compile time, flag 101: reads both ports, sets the flags entry; stores a failed propagation.
  BlockMethod configureSampleTimes;
  // Compile time, flag 122: records the input period, sets the output one; stores a bad period.
  PortSampleTimeMethod inputPortSampleTime;
  // Compile time, flag 123: records the output period, sets the input one; stores a bad period.
  PortSampleTimeMethod outputPortSampleTime;
  // Compile time, flag 111: reads settled widths, declares the work vectors; stores a bad scheme.
  BlockMethod setWorkWidths;
  // Run time, flag 102: clears the DPSK phase, builds the table; stores the build's failure.
  BlockMethod initializeConditions;
  // Run time, flag 117 (only its presence is checked): reads, writes and stores nothing.
  BlockMethod start;
  // Run time, flag 112: reads parameters and compiled sizes, writes nothing; stores a failure.
  BlockMethod checkParameters;
  // Run time, flag 118 after a passing check: rebuilds the table; stores the build's failure.
  BlockMethod processParameters;
  // Run time, flag 103: unsupported; writes nothing and stores its refusal.
  BlockMethod timeOfNextVarHit;
  // Run time, flag 104: reads the input, writes work vectors and output; stores a bad input.
  OutputsMethod outputs;
  // Run time, flag 108: unsupported; writes nothing and stores its refusal.
  BlockMethod zeroCrossings;
  // Run time, called by the engine itself once at the end: reads, writes and stores nothing.
  BlockMethod finish;
  // Compile time, flag 120: left null.
  PortValueMethod inputPortComplexSignal;
  // Compile time, flag 121: left null.
  PortValueMethod outputPortComplexSignal;
};

// Room for further callbacks. The block fills none and an engine may leave extraMethods null:
// each flag then stores its unexpected-call message.
struct ExtraMethods {
  PortValueMethod inputPortFrameData;     // compile time, flag 128
  BlockMethod defaultPortDimensionInfo;   // compile time, flag 131
  BlockMethod defaultPortDataTypes;       // compile time, flag 132
  BlockMethod defaultPortComplexSignals;  // compile time, flag 133
};

// Engine entries: nonzero means success, 0 refusal.
using PortCountEntry = int (*)(void* context, int32_t count);
using WorkVectorCountEntry = int (*)(BlockRecord* record, int32_t count);
using PortDimsEntry = int (*)(BlockRecord* record, int32_t port, const DimsInfo* dims);

struct EngineInfo {
  int32_t simMode;      // SIM_MODE_NORMAL or SIM_MODE_SIZES_ONLY
  int32_t* sampleHits;  // a word per task
  int32_t numTasks;     // entries in sampleHits
  int32_t stepKind;     // 1 on a major step; every hit test is false otherwise
  // Arguments of the current direct call.
  const DimsInfo* callDims;
  int32_t callValue;
  double callSampleTime;
  double callOffset;
  // Dimension recording; an absent entry counts as success.
  PortDimsEntry setInputPortDimensionInfo;
  PortDimsEntry setOutputPortDimensionInfo;
  void* engineContext;  // the engine's own data behind the entries
};

struct BlockRecord {
  const char* moduleName;
  const char* blockPath;    // the second name text
  const char* errorStatus;  // null, or a constant message
  int32_t sizes[SIZES_COUNT];
  int32_t numDialogParams;
  const zyArray** dialogParams;
  uint32_t* paramAttributes;  // a word per parameter, may be null
  PortCountEntry setNumInputPorts;
  void* setNumInputPortsContext;
  PortCountEntry setNumOutputPorts;
  void* setNumOutputPortsContext;
  WorkVectorCountEntry setNumWorkVectors;  // may be null
  PortRecord* inputPorts;
  PortRecord* outputPorts;
  int32_t numWorkVectors;  // records in workVectors, set by the engine
  WorkVectorRecord* workVectors;
  MethodSlots methods;
  ExtraMethods* extraMethods;  // may be null
  int32_t* sampleTimeTask;     // task of each sample-time index
  int32_t numSampleTimeTasks;  // entries in sampleTimeTask
  EngineInfo* engineInfo;
};
