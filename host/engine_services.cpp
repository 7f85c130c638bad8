/*
 * Forwards port shapes to the engine's dimension entries and turns a record address carried as a
 * double back into a live pointer. The port setters build a short-lived DimsInfo and share one
 * call path, which reports success when the entry is null. The address functions share one
 * mutex-guarded table, so a record resolves only between its registration and its removal, and it
 * has to be removed before its memory is freed.
 */
#include "quarnelflux/engine_services.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace {

// `dims` and the list it points to live on the caller's stack, so an entry must copy whatever it
// keeps beyond the call.
int recordDims(BlockRecord* record, PortDimsEntry entry, int32_t port, const DimsInfo& dims) {
  if (entry == nullptr) return 1;
  return entry(record, port, &dims);
}

int vectorDims(BlockRecord* record, PortDimsEntry entry, int32_t port, int32_t width) {
  const int32_t dims[1] = {width};
  return recordDims(record, entry, port, DimsInfo{width, 1, dims, nullptr});
}

int matrixDims(BlockRecord* record, PortDimsEntry entry, int32_t port, int32_t rows,
               int32_t columns) {
  const int32_t dims[2] = {rows, columns};
  // Multiplying in 64 bits keeps the range test valid: 65536 x 65536 gives 4294967296, which
  // exceeds INT32_MAX, so the width becomes -1. The separate -1 tests matter because -1 x -1 would
  // otherwise pass as width 1.
  int64_t product = static_cast<int64_t>(rows) * columns;
  int32_t width = (rows == -1 || columns == -1 || product > INT32_MAX || product < INT32_MIN)
                      ? -1
                      : static_cast<int32_t>(product);
  return recordDims(record, entry, port, DimsInfo{width, 2, dims, nullptr});
}

// Live records by address. The lookup hands back the pointer that was registered, never one
// made from the caller's number, so the record it names keeps its provenance.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, BlockRecord*> live;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

extern "C" {

bool isSampleHit(const BlockRecord* record, int32_t sampleTimeIndex) {
  return qfhost::isSampleHitInline(record, sampleTimeIndex);
}

int setInputPortVectorDims(BlockRecord* record, int32_t port, int32_t width) {
  return vectorDims(record, record->engineInfo->setInputPortDimensionInfo, port, width);
}

int setOutputPortVectorDims(BlockRecord* record, int32_t port, int32_t width) {
  return vectorDims(record, record->engineInfo->setOutputPortDimensionInfo, port, width);
}

int setInputPortMatrixDims(BlockRecord* record, int32_t port, int32_t rows, int32_t columns) {
  return matrixDims(record, record->engineInfo->setInputPortDimensionInfo, port, rows, columns);
}

int setOutputPortMatrixDims(BlockRecord* record, int32_t port, int32_t rows, int32_t columns) {
  return matrixDims(record, record->engineInfo->setOutputPortDimensionInfo, port, rows, columns);
}

double vekRecordAddress(const BlockRecord* record) {
  return static_cast<double>(reinterpret_cast<uintptr_t>(record));
}

BlockRecord* vekLookupRecord(double address) {
  // Only values that a real address can have: finite, whole, non-negative and below 2^64.
  if (!(address >= 0.0 && address < 18446744073709551616.0) || std::trunc(address) != address) {
    return nullptr;
  }
  auto whole = static_cast<uint64_t>(address);
  if constexpr (sizeof(uintptr_t) < sizeof(uint64_t)) {
    if (whole > UINTPTR_MAX) return nullptr;
  }
  auto key = static_cast<uintptr_t>(whole);
  Registry& reg = registry();
  // The lock covers the search only; the caller relies on the record's owner to keep it alive
  // afterwards.
  std::lock_guard lock(reg.mutex);
  const auto found = reg.live.find(key);
  return found != reg.live.end() ? found->second : nullptr;
}

void vekRegisterRecord(BlockRecord* record) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  // An address registered twice keeps a single entry.
  reg.live.insert_or_assign(reinterpret_cast<uintptr_t>(record), record);
}

void vekUnregisterRecord(BlockRecord* record) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  // The pointer serves only as a key here, and removing an unregistered record does nothing.
  reg.live.erase(reinterpret_cast<uintptr_t>(record));
}

}  // extern "C"
