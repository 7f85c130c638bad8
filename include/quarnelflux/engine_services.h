// Engine services the block calls besides the entries held in the record.
#pragma once

#include <cstdint>

#include "quarnelflux/block_record.h"

extern "C" {

// True when the current step is a major step (stepKind 1) and the task that
// sampleTimeTask gives for the index has a hit. An index or task outside the engine's
// tables is never a hit. Out of line for the engine and other callers; the block calls
// qfhost::isSampleHitInline, the same test.
QF_HOST_API bool isSampleHit(const BlockRecord* record, int32_t sampleTimeIndex);

// Set a port to one dimension [w], or to [r, c] (width r x c, or -1 when r or c is -1),
// through the engine's dimension entry; 1 when the engine offers no entry.
QF_HOST_API int setInputPortVectorDims(BlockRecord* record, int32_t port, int32_t width);
QF_HOST_API int setOutputPortVectorDims(BlockRecord* record, int32_t port, int32_t width);
QF_HOST_API int setInputPortMatrixDims(BlockRecord* record, int32_t port, int32_t rows,
                                       int32_t columns);
QF_HOST_API int setOutputPortMatrixDims(BlockRecord* record, int32_t port, int32_t rows,
                                        int32_t columns);

// The live record that the engine created at the address a caller passed as a double, or
// null when the value names no such record. An address that comes from outside is never
// dereferenced unless the engine vouches for it.
QF_HOST_API BlockRecord* vekLookupRecord(double address);

// Engine side: records become resolvable from creation until destruction.
QF_HOST_API void vekRegisterRecord(BlockRecord* record);
QF_HOST_API void vekUnregisterRecord(BlockRecord* record);

// The exact double that carries a record's address.
QF_HOST_API double vekRecordAddress(const BlockRecord* record);

}  // extern "C"

namespace qfhost {

// isSampleHit, read from the record's fields in the caller's own code: the block asks at
// every step, and a call into the host library there costs more than the test.
inline bool isSampleHitInline(const BlockRecord* record, int32_t sampleTimeIndex) {
  const EngineInfo* info = record->engineInfo;
  if (info == nullptr || info->stepKind != 1 || info->sampleHits == nullptr) return false;
  if (record->sampleTimeTask == nullptr || sampleTimeIndex < 0 ||
      sampleTimeIndex >= record->numSampleTimeTasks) {
    return false;
  }
  const int32_t task = record->sampleTimeTask[sampleTimeIndex];
  if (task < 0 || task >= info->numTasks) return false;
  return info->sampleHits[task] != 0;
}

}  // namespace qfhost
