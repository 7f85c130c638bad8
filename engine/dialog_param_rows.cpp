#include "engine/dialog_param_rows.h"

#include <array>
#include <cmath>

#include "quarnelflux/scheme_traits.h"
#include "quarnelflux/symbol_sizes.h"

namespace qfengine {
namespace {

constexpr CodeName INPUT_TYPES[] = {{"bit", INPUT_BIT}, {"integer", INPUT_INTEGER}};
constexpr CodeName ORDERINGS[] = {{"binary", ORDER_BINARY}, {"gray", ORDER_GRAY}};
constexpr CodeName POWER_TYPES[] = {
    {"min-distance", POWER_MIN_DISTANCE}, {"average", POWER_AVERAGE}, {"peak", POWER_PEAK}};
// Each scheme's name as its traits row gives it, in code order.
constexpr std::array<CodeName, LAST_SCHEME> SCHEMES = [] {
  std::array<CodeName, LAST_SCHEME> names{};
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    // The first scheme goes to entry 0, so the position in this list is not the code; lookups
    // compare names and read the code stored beside them.
    names[code - SCHEME_PSK] = {SCHEME_TRAITS[code].name, code};
  }
  return names;
}();

// One value each, or a row of them.
constexpr double M_ARY_DEFAULT[] = {16};
constexpr double INPUT_TYPE_DEFAULT[] = {INPUT_BIT};
constexpr double ORDERING_DEFAULT[] = {ORDER_GRAY};
constexpr double POWER_TYPE_DEFAULT[] = {POWER_AVERAGE};
constexpr double MIN_DISTANCE_DEFAULT[] = {2};
constexpr double AVG_POWER_DEFAULT[] = {1};
constexpr double PEAK_POWER_DEFAULT[] = {1};
constexpr double PHASE_OFFSET_DEFAULT[] = {0};
constexpr double SAMPLES_PER_SYMBOL_DEFAULT[] = {1};
// Together with the imaginary parts below, these are the four points 1, i, -1 and -i; both rows
// need the same length to pair up.
constexpr double CONST_REAL_DEFAULT[] = {1, 0, -1, 0};
constexpr double CONST_IMAG_DEFAULT[] = {0, 1, 0, -1};
constexpr double MOD_SCHEME_DEFAULT[] = {SCHEME_QAM};

// A row's position is its parameter index, as in ROWS[PARAM_M_ARY], so the rows must stay in the
// order of the PARAM_ constants.
constexpr DialogParamRow ROWS[NUM_DIALOG_PARAMS] = {
    {"m-ary", M_ARY_DEFAULT, {}, false},
    {"input-type", INPUT_TYPE_DEFAULT, INPUT_TYPES, false},
    {"ordering", ORDERING_DEFAULT, ORDERINGS, true},
    {"power-type", POWER_TYPE_DEFAULT, POWER_TYPES, true},
    {"min-distance", MIN_DISTANCE_DEFAULT, {}, true},
    {"avg-power", AVG_POWER_DEFAULT, {}, true},
    {"peak-power", PEAK_POWER_DEFAULT, {}, true},
    {"phase-offset", PHASE_OFFSET_DEFAULT, {}, true},
    {"samples-per-symbol", SAMPLES_PER_SYMBOL_DEFAULT, {}, false},
    {"const-real", CONST_REAL_DEFAULT, {}, true},
    {"const-imag", CONST_IMAG_DEFAULT, {}, true},
    {"scheme", MOD_SCHEME_DEFAULT, SCHEMES, true},
};

}  // namespace

std::span<const DialogParamRow, NUM_DIALOG_PARAMS> dialogParamRows() {
  return ROWS;
}

std::optional<int> findDialogParam(std::string_view option) {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    if (ROWS[i].option == option) return i;
  }
  return std::nullopt;
}

// The index is not checked and must be below NUM_DIALOG_PARAMS. A parameter without named codes
// has an empty list and gives nothing.
std::optional<int32_t> codeNamed(int index, std::string_view name) {
  for (const CodeName& code : ROWS[index].codes) {
    if (code.name == name) return code.code;
  }
  return std::nullopt;
}

qfhost::ArrayPtr defaultValue(int index) {
  const std::span<const double> values = ROWS[index].defaultValues;
  return qfhost::makeDoubleArray(1, values.size(), values.data());
}

DialogParams::DialogParams() {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) values_[i] = defaultValue(i);
}

DialogParams::DialogParams(const DialogParams& other) {
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) values_[i] = qfhost::copyArray(other.get(i));
}

DialogParams& DialogParams::operator=(const DialogParams& other) {
  if (this != &other) {
    DialogParams copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void DialogParams::set(int index, qfhost::ArrayPtr value) {
  // at() throws std::out_of_range for an index outside the table.
  values_.at(index) = std::move(value);
}

double DialogParams::first(int index) const {
  // Null for an empty array and for every class but double.
  const double* data = zyGetPr(get(index));
  // NaN stands for a missing value, which code() then turns into 0.
  return data != nullptr ? data[0] : std::nan("");
}

int32_t DialogParams::constellationSize() const {
  // The leading :: picks the shared function over this member of the same name. M and the point
  // count are passed as callables, so each is read only if that function asks for it.
  return ::constellationSize(
      code(PARAM_MOD_SCHEME), [this] { return code(PARAM_M_ARY); },
      [this] { return count(PARAM_CONST_REAL); });
}

double defaultMAry(int32_t scheme) {
  // A fixedPoints of 0 marks a scheme whose size is free, which gets the table's 16.
  const int32_t fixed = schemeTraits(scheme).fixedPoints;
  return fixed > 0 ? fixed : ROWS[PARAM_M_ARY].defaultValues[0];
}

int32_t DialogParams::bitsPerSymbol() const {
  return ::bitsPerSymbol(constellationSize());
}

}  // namespace qfengine
