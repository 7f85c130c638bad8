#include "block/constellation/constellation.h"

#include <cmath>
#include <optional>
#include <span>

#include "block/constellation/constellation_table.h"
#include "block/constellation/power_spacing.h"
#include "block/rules/derived.h"
#include "block/rules/param_read.h"
#include "block/rules/work_widths.h"
#include "quarnelflux/dialog_params.h"

namespace {

constexpr const char* INVALID_SCHEME_MESSAGE = "Invalid operation mode.";
constexpr const char* INVALID_POWER_MESSAGE = "Invalid Power type.";

// The storage of `constellation` as declared at compilation; empty when undeclared.
ConstellationTable constellationTable(BlockRecord* record) {
  WorkVectorRecord* vector = declaredWorkVector(record, WORK_CONSTELLATION);
  const size_t doubles = workVectorDoubles(vector);
  if (doubles == 0) return {nullptr, 0};
  return {static_cast<double*>(vector->data), doubles};
}

// A parameter's real doubles; empty when it is missing or not of class double.
std::span<const double> realPart(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  const double* data = array != nullptr ? zyGetPr(array) : nullptr;
  if (data == nullptr) return {};
  return {data, zyGetNumberOfElements(array)};
}

}  // namespace

void buildConstellation(BlockRecord* record) {
  const int32_t m = constellationSize(record);
  const double theta = std::fmod(paramScalar(record, PARAM_PHASE_OFFSET), TWO_PI);
  const int32_t k = bitsPerSymbol(m);
  const ConstellationTable table = constellationTable(record);

  switch (modScheme(record)) {
    case SCHEME_PSK:
      writePskTable(table, m, theta);
      return;
    case SCHEME_DPSK:
      writeDpskTable(table, m, theta);
      return;
    case SCHEME_PAM: {
      const std::optional<PowerSetting> power = readPowerSetting(record);
      if (!power) {
        record->errorStatus = INVALID_POWER_MESSAGE;
        return;
      }
      writePamTable(table, m, pamSpacing(*power, m));
      return;
    }
    case SCHEME_QAM: {
      const std::optional<PowerSetting> power = readPowerSetting(record);
      if (!power) {
        record->errorStatus = INVALID_POWER_MESSAGE;
        return;
      }
      writeQamTable(table, m, k, qamSpacing(*power, m, k), theta);
      return;
    }
    case SCHEME_GENERAL:
      writeGeneralTable(table, m, realPart(record, PARAM_CONST_REAL),
                        realPart(record, PARAM_CONST_IMAG));
      return;
    case SCHEME_OQPSK:
      writeOqpskTable(table, theta);
      return;
    default:
      record->errorStatus = INVALID_SCHEME_MESSAGE;
      return;
  }
}

void mdlInitializeConditions(BlockRecord* record) {
  WorkVectorRecord* phase = declaredWorkVector(record, WORK_DPSK_PHASE);
  if (workVectorDoubles(phase) > 0) static_cast<double*>(phase->data)[0] = 0.0;
  buildConstellation(record);
}

void mdlProcessParameters(BlockRecord* record) {
  buildConstellation(record);
}
