#include "block/constellation/scheme_writers.h"

#include <iterator>
#include <optional>
#include <span>

#include "block/constellation/power_spacing.h"
#include "block/rules/param_read.h"
#include "quarnelflux/scheme_traits.h"

namespace {

constexpr const char* INVALID_POWER_MESSAGE = "Invalid Power type.";

// A parameter's real doubles; empty when it is missing or not of class double.
std::span<const double> realPart(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  const double* data = array != nullptr ? zyGetPr(array) : nullptr;
  if (data == nullptr) return {};
  return {data, zyGetNumberOfElements(array)};
}

// The power setting of a scheme the power type scales; stores the failure when it has none.
std::optional<PowerSetting> powerSetting(const ConstellationRequest& request) {
  std::optional<PowerSetting> power = readPowerSetting(request.record);
  if (!power) request.record->errorStatus = INVALID_POWER_MESSAGE;
  return power;
}

void writePsk(const ConstellationRequest& request, ConstellationStorage storage) {
  writePskTable(storage, request.m, request.theta);
}

void writeDpsk(const ConstellationRequest& request, ConstellationStorage storage) {
  writeDpskTable(storage, request.m, request.theta);
}

void writePam(const ConstellationRequest& request, ConstellationStorage storage) {
  if (const std::optional<PowerSetting> power = powerSetting(request)) {
    writePamTable(storage, request.m, pamSpacing(*power, request.m));
  }
}

void writeQam(const ConstellationRequest& request, ConstellationStorage storage) {
  if (const std::optional<PowerSetting> power = powerSetting(request)) {
    writeQamTable(storage, request.m, request.k, qamSpacing(*power, request.m, request.k),
                  request.theta);
  }
}

void writeGeneral(const ConstellationRequest& request, ConstellationStorage storage) {
  writeGeneralTable(storage, request.m, realPart(request.record, PARAM_CONST_REAL),
                    realPart(request.record, PARAM_CONST_IMAG));
}

void writeOqpsk(const ConstellationRequest& request, ConstellationStorage storage) {
  writeOqpskTable(storage, request.theta);
}

// Indexed by scheme code as SCHEME_TRAITS is; row 0 stands for every code that names none.
constexpr SchemeWriter SCHEME_WRITERS[] = {
    nullptr, writePsk, writeDpsk, writePam, writeQam, writeGeneral, writeOqpsk,
};
static_assert(std::size(SCHEME_WRITERS) == std::size(SCHEME_TRAITS),
              "every scheme code has its writer");

}  // namespace

SchemeWriter schemeWriter(int32_t scheme) {
  return scheme >= SCHEME_PSK && scheme <= LAST_SCHEME ? SCHEME_WRITERS[scheme] : nullptr;
}
