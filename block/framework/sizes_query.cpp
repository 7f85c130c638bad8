#include "block/framework/sizes_query.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "block/framework/block_name.h"
#include "block/framework/configuration.h"
#include "block/framework/dispatch.h"
#include "block/rules/param_read.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/call_flags.h"
#include "quarnelflux/engine_services.h"

namespace {

constexpr size_t MESSAGE_BUFFER_SIZE = 256;
constexpr int32_t OPTION_SIZES_QUERIED = 0x2000;

// Entries written to the vector as unsigned 32-bit values.
constexpr bool isUnsignedEntry(int entry) {
  return (entry >= 15 && entry <= 18) || entry == SIZES_OPTIONS;
}

// Formats a message with the query's prefix into a bounded buffer and raises it. snprintf
// cuts a text that would not fit, so the buffer never overruns.
[[noreturn]] void raiseWithPrefix(const char* format) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "VEK level2 S-function \"%s\"", BLOCK_NAME);
  char message[MESSAGE_BUFFER_SIZE];
  std::snprintf(message, sizeof message, format, prefix);
  vekErrMsgTxt(message);
}

[[noreturn]] void raiseNameMismatch(const char* moduleName) {
  char message[MESSAGE_BUFFER_SIZE];
  std::snprintf(message, sizeof message,
                "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", "
                "whereas name of the S-function VEK file is \"%s\". The source needs to be "
                "updated",
                BLOCK_NAME, moduleName);
  vekErrMsgTxt(message);
}

// The flag must be a real numeric 1 x 1 array whose value is exactly a 32-bit integer: its
// truncation converts back to the same double (not so for a fraction, NaN or a value out of
// range, which truncateToInt32 turns into 0). Data of a class other than double is not
// doubles; such a flag is not an integer here.
int32_t queryFlag(const zyArray* flag) {
  constexpr const char* notInteger =
      "The 4th right hand argument, FLAG, passed to %s must be an integer";
  if (flag == nullptr || zyGetM(flag) * zyGetN(flag) != 1 || zyIsComplex(flag) ||
      !zyIsNumeric(flag)) {
    raiseWithPrefix(notInteger);
  }
  const double* data = zyGetPr(flag);
  if (data == nullptr) raiseWithPrefix(notInteger);
  int32_t integer = truncateToInt32(data[0]);
  if (static_cast<double>(integer) != data[0]) raiseWithPrefix(notInteger);
  return integer;
}

// The engine's record when the second argument carries its address, else null.
BlockRecord* engineRecord(const zyArray* argument) {
  if (argument == nullptr || zyGetM(argument) != 2) return nullptr;
  const double* data = zyGetPr(argument);
  if (data == nullptr || zyGetNumberOfElements(argument) < 2) return nullptr;
  if (data[1] != static_cast<double>(BLOCK_RECORD_VERSION)) return nullptr;
  // The address comes from the caller: only a live record of the engine's own is used.
  return vekLookupRecord(std::trunc(data[0]));
}

void storeSizesVector(BlockRecord* record, zyArray* plhs[]) {
  zyArray* vector = zyCreateDoubleMatrix(SIZES_COUNT, 1, ZY_REAL);
  double* out = zyGetPr(vector);
  plhs[0] = vector;
  for (int entry = 0; entry < SIZES_COUNT; ++entry) out[entry] = record->sizes[entry];
  record->sizes[SIZES_OPTIONS] |= OPTION_SIZES_QUERIED;
  for (int entry = 0; entry < SIZES_COUNT; ++entry) {
    if (isUnsignedEntry(entry)) out[entry] = static_cast<uint32_t>(record->sizes[entry]);
  }
}

}  // namespace

void sizesQuery(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]) {
  if (nrhs < MIN_QUERY_ARGUMENTS)
    raiseWithPrefix("%s must be called with at least 4 right hand arguments");
  if (nlhs > 1) raiseWithPrefix("%s called with too many left hand arguments");
  if (queryFlag(prhs[FLAG_ARGUMENT]) != CALL_SIZES_QUERY)
    raiseWithPrefix("Invalid flag passed to %s");

  BlockRecord* record = engineRecord(prhs[RECORD_ARGUMENT]);
  if (record != nullptr) {
    const char* name = record->moduleName != nullptr ? record->moduleName : "";
    if (std::strcmp(name, BLOCK_NAME) != 0) raiseNameMismatch(name);
    fillMethodSlots(record);
    record->sizes[SIZES_FLAGS] |= FLAG_DIMENSION_MODE;
  } else {
    record = createQueryRecord(nrhs, prhs);
  }
  record->sizes[SIZES_VERSION] = BLOCK_RECORD_VERSION;
  mdlConfigureSizes(record);
  if (plhs != nullptr) storeSizesVector(record, plhs);
}

BlockRecord* createQueryRecord(int nrhs, const zyArray* prhs[]) {
  const int numParams = nrhs > FIRST_PARAM_ARGUMENT ? nrhs - FIRST_PARAM_ARGUMENT : 0;
  auto* record = static_cast<BlockRecord*>(zyCalloc(1, sizeof(BlockRecord)));
  auto* info = static_cast<EngineInfo*>(zyCalloc(1, sizeof(EngineInfo)));
  info->simMode = SIM_MODE_SIZES_ONLY;
  record->engineInfo = info;
  record->numDialogParams = numParams;
  record->moduleName = BLOCK_NAME;
  record->blockPath = BLOCK_NAME;
  if (numParams > 0) {
    auto** params = static_cast<const zyArray**>(zyCalloc(numParams, sizeof(zyArray*)));
    for (int i = 0; i < numParams; ++i) params[i] = prhs[FIRST_PARAM_ARGUMENT + i];
    record->dialogParams = params;
  }
  record->setNumInputPorts = allocInputPorts;
  record->setNumInputPortsContext = record;
  record->setNumOutputPorts = allocOutputPorts;
  record->setNumOutputPortsContext = record;
  return record;
}

namespace {

int allocPorts(BlockRecord* record, int32_t count, int entry, PortRecord*& ports) {
  if (count < 0) return 0;
  record->sizes[entry] = count;
  record->sizes[SIZES_FLAGS] |= FLAG_PORT_COUNTS_DECLARED;
  if (count > 0) ports = static_cast<PortRecord*>(zyCalloc(count, sizeof(PortRecord)));
  return 1;
}

}  // namespace

int allocInputPorts(void* context, int32_t count) {
  auto* record = static_cast<BlockRecord*>(context);
  return allocPorts(record, count, SIZES_NUM_INPUT_PORTS, record->inputPorts);
}

int allocOutputPorts(void* context, int32_t count) {
  auto* record = static_cast<BlockRecord*>(context);
  return allocPorts(record, count, SIZES_NUM_OUTPUT_PORTS, record->outputPorts);
}
