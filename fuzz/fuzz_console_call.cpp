// Fuzzes the console call: vekFunction with a left-hand count of 0 or more and an arbitrary
// right-hand list, through the engine's module loader and a call scope, as qfmod's `call`
// makes it. Optionally the second argument carries the address of a live engine record
// (with the right module name, a near miss, or one far longer than a message buffer), or a
// near miss of such an address.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_arrays.h"
#include "fuzz/loaded_module.h"
#include "host/call_scope.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/engine_services.h"

namespace {

using qffuzz::ByteReader;

constexpr size_t MAX_RIGHT_HAND = 20;
constexpr size_t MAX_LEFT_HAND = 3;
constexpr size_t MESSAGE_LIMIT = 255;
constexpr int32_t MAX_WORK_VECTORS = 64;

// A caller's engine record, registered as live while the call runs. Its entries accept
// what a one-block engine accepts and record dimensions like one.
struct CallerRecord {
  BlockRecord record{};
  EngineInfo info{};
  PortRecord input{};
  PortRecord output{};
  std::array<WorkVectorRecord, MAX_WORK_VECTORS> work{};
  std::array<uint32_t, MAX_RIGHT_HAND> attributes{};
  std::vector<const zyArray*> params;
  std::string name;

  CallerRecord(std::string moduleName, std::vector<const zyArray*> dialogParams)
      : params(std::move(dialogParams)), name(std::move(moduleName)) {
    record.moduleName = name.c_str();
    record.blockPath = "caller/block";
    record.numDialogParams = static_cast<int32_t>(params.size());
    record.dialogParams = params.empty() ? nullptr : params.data();
    record.paramAttributes = attributes.data();
    record.setNumInputPorts = acceptPorts;
    record.setNumInputPortsContext = this;
    record.setNumOutputPorts = acceptPorts;
    record.setNumOutputPortsContext = this;
    record.setNumWorkVectors = acceptWorkVectors;
    record.engineInfo = &info;
    info.setInputPortDimensionInfo = recordDims;
    info.setOutputPortDimensionInfo = recordDims;
    info.engineContext = this;
    input.width = output.width = -1;
    vekRegisterRecord(&record);
  }
  ~CallerRecord() { vekUnregisterRecord(&record); }
  CallerRecord(const CallerRecord&) = delete;
  CallerRecord& operator=(const CallerRecord&) = delete;

  static int acceptPorts(void* context, int32_t count) {
    auto* self = static_cast<CallerRecord*>(context);
    if (count != 1) return 0;
    // Both entries share the function; the first call is the input's.
    if (self->record.inputPorts == nullptr) {
      self->record.inputPorts = &self->input;
    } else {
      self->record.outputPorts = &self->output;
    }
    return 1;
  }

  static int acceptWorkVectors(BlockRecord* record, int32_t count) {
    if (count == -1) return 1;
    if (count < 0 || count > MAX_WORK_VECTORS) return 0;
    auto* self = static_cast<CallerRecord*>(record->engineInfo->engineContext);
    record->numWorkVectors = count;
    record->workVectors = self->work.data();
    return 1;
  }

  static int recordDims(BlockRecord*, int32_t port, const DimsInfo* dims) {
    // The query proposes only default dimensions; anything else is a fault of the block.
    if (port != 0 || dims == nullptr || dims->numDims > 0) return 0;
    return 1;
  }
};

std::string readModuleName(ByteReader& in) {
  switch (in.pick(6)) {
    case 0:
      return "quarnelflux";
    case 1:
      return "quarnelflu";
    case 2:
      return "quarnelfluxx";
    case 3:
      return "";
    case 4:
      return std::string(300, 'q');  // longer than the 256-byte message buffer
    default:
      return std::string(in.u8(), 'a' + static_cast<char>(in.pick(26)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qffuzz::loadedModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int nlhs = static_cast<int>(in.pick(MAX_LEFT_HAND + 1));
  const size_t nrhs = in.pick(MAX_RIGHT_HAND + 1);
  const uint8_t recordMode = in.u8();

  std::vector<qfhost::ArrayPtr> owned;
  std::vector<const zyArray*> rhs;
  for (size_t i = 0; i < nrhs; ++i) {
    owned.push_back(qffuzz::readArray(in));
    rhs.push_back(owned.back().get());
  }

  // Modes 1-3 replace the second argument with a record carrier: the live record's exact
  // address, the address one byte off, or the exact address with a wrong version marker.
  std::unique_ptr<CallerRecord> caller;
  if (recordMode % 4 != 0 && nrhs >= 2) {
    std::vector<const zyArray*> params(rhs.begin() + std::min<size_t>(4, nrhs), rhs.end());
    caller = std::make_unique<CallerRecord>(readModuleName(in), std::move(params));
    double carrier[2] = {vekRecordAddress(&caller->record),
                         static_cast<double>(BLOCK_RECORD_VERSION)};
    if (recordMode % 4 == 2) carrier[0] += 1.0;
    if (recordMode % 4 == 3) carrier[1] = qffuzz::readValue(in);
    owned.push_back(qfhost::makeDoubleArray(2, 1, carrier));
    rhs[1] = owned.back().get();
  }

  std::vector<zyArray*> lhs(std::max<size_t>(static_cast<size_t>(nlhs), 1), nullptr);
  qfhost::CallScope scope;
  try {
    qffuzz::loadedModule().call(nlhs, lhs.data(), static_cast<int>(rhs.size()), rhs.data());
  } catch (const qfengine::BlockError& error) {
    const size_t length = std::strlen(error.what());
    if (length == 0 || length > MESSAGE_LIMIT) qffuzz::fail("raised message length");
    return 0;
  }
  const zyArray* result = lhs[0];
  if (result == nullptr || zyGetM(result) != SIZES_COUNT || zyGetN(result) != 1 ||
      zyGetPr(result) == nullptr || zyIsComplex(result)) {
    qffuzz::fail("a query that returns gives a 38 x 1 real sizes vector");
  }
  return 0;
}
