// Fuzzes the console call: vekFunction with a left-hand count of 0 or more and an arbitrary
// right-hand list, through the engine's module loader and a call scope, as qfmod's `call`
// makes it. Optionally the second argument carries the address of a live engine record
// (with the right module name, a near miss, or one far longer than a message buffer), or a
// near miss of such an address.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/record_carrier.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_arrays.h"
#include "fuzz/loaded_module.h"
#include "host/call_scope.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/engine_services.h"

namespace {

using qffuzz::ByteReader;

constexpr size_t MAX_RIGHT_HAND = 20;
constexpr size_t MAX_LEFT_HAND = 3;
constexpr size_t MESSAGE_LIMIT = 255;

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

  // Modes 1-3 replace the second argument with a live engine record's address: exact, one
  // byte off, or exact with a wrong version marker. The record's entries are the engine's.
  std::unique_ptr<qfengine::RecordCarrier> caller;
  if (recordMode % 4 != 0 && nrhs > RECORD_ARGUMENT) {
    caller = std::make_unique<qfengine::RecordCarrier>(readModuleName(in), "caller/block");
    caller->setParams(std::vector<const zyArray*>(
        rhs.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(FIRST_PARAM_ARGUMENT, nrhs)),
        rhs.end()));
    double address[2] = {vekRecordAddress(&caller->record()),
                         static_cast<double>(BLOCK_RECORD_VERSION)};
    if (recordMode % 4 == 2) address[0] += 1.0;
    if (recordMode % 4 == 3) address[1] = qffuzz::readValue(in);
    owned.push_back(qfhost::makeDoubleArray(2, 1, address));
    rhs[RECORD_ARGUMENT] = owned.back().get();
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
  // The query proposes only default dimensions; anything else is a fault of the block.
  if (caller && (caller->input().numDims > 0 || caller->output().numDims > 0)) {
    qffuzz::fail("a sizes query proposes only default dimensions");
  }
  const zyArray* result = lhs[0];
  if (result == nullptr || zyGetM(result) != SIZES_COUNT || zyGetN(result) != 1 ||
      zyGetPr(result) == nullptr || zyIsComplex(result)) {
    qffuzz::fail("a query that returns gives a 38 x 1 real sizes vector");
  }
  return 0;
}
