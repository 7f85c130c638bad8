// The block's twelve dialog parameters as the engine hands them over: their order, the
// option names every interface uses for them, the names of the code values, and the one
// default of each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/call_scope.h"

namespace qfengine {

// Position in the record's dialogParams list; this order is the block's interface.
enum DialogParamIndex : int {
  DIALOG_M_ARY = 0,
  DIALOG_INPUT_TYPE = 1,
  DIALOG_ORDERING = 2,
  DIALOG_POWER_TYPE = 3,
  DIALOG_MIN_DISTANCE = 4,
  DIALOG_AVG_POWER = 5,
  DIALOG_PEAK_POWER = 6,
  DIALOG_PHASE_OFFSET = 7,
  DIALOG_SAMPLES_PER_SYMBOL = 8,
  DIALOG_CONST_REAL = 9,
  DIALOG_CONST_IMAG = 10,
  DIALOG_MOD_SCHEME = 11,
};
inline constexpr int DIALOG_PARAM_COUNT = 12;

// The values of the four code parameters.
inline constexpr int32_t INPUT_CODE_BIT = 1;
inline constexpr int32_t INPUT_CODE_INTEGER = 2;
inline constexpr int32_t ORDERING_CODE_BINARY = 1;
inline constexpr int32_t ORDERING_CODE_GRAY = 2;
inline constexpr int32_t POWER_CODE_MIN_DISTANCE = 1;
inline constexpr int32_t POWER_CODE_AVERAGE = 2;
inline constexpr int32_t POWER_CODE_PEAK = 3;
inline constexpr int32_t SCHEME_CODE_PSK = 1;
inline constexpr int32_t SCHEME_CODE_DPSK = 2;
inline constexpr int32_t SCHEME_CODE_PAM = 3;
inline constexpr int32_t SCHEME_CODE_QAM = 4;
inline constexpr int32_t SCHEME_CODE_GENERAL = 5;
inline constexpr int32_t SCHEME_CODE_OQPSK = 6;

struct CodeName {
  std::string_view name;
  int32_t code;
};

struct DialogParamSpec {
  std::string_view option;  // option name without its dashes, also the --tune NAME
  std::string_view defaultText;
  std::span<const CodeName> codes;  // names accepted besides array literals
  std::string_view help;
};

// The twelve, in index order.
std::span<const DialogParamSpec, DIALOG_PARAM_COUNT> dialogParamSpecs();

// The index of the parameter with this option name (no dashes), if any.
std::optional<int> findDialogParam(std::string_view option);

// A code name of the parameter, else an array literal. Throws UsageError.
qfhost::ArrayPtr parseDialogParamValue(int index, std::string_view text);

// The M-ary number OQPSK takes, its only one.
inline constexpr double OQPSK_M_ARY = 4.0;

// The M-ary number of a scheme when none is given: OQPSK's 4, else the table's default.
double defaultMAry(int32_t schemeCode);

// floor(log2 m), the bits that name one of m points, for m >= 1; else 0.
int32_t bitsForPoints(double m);

// One value for each of the twelve parameters, starting from the defaults.
class DialogParams {
 public:
  DialogParams();

  void set(int index, qfhost::ArrayPtr value);
  // parseDialogParamValue, then set. Throws UsageError.
  void setText(int index, std::string_view text);
  const zyArray* get(int index) const { return values_.at(index).get(); }
  // The first real element, NaN when the parameter has none.
  double first(int index) const;
  // first() truncated toward zero as the block reads a code or count: 0 for NaN and for
  // values beyond int32.
  int32_t code(int index) const;

 private:
  std::array<qfhost::ArrayPtr, DIALOG_PARAM_COUNT> values_;
};

}  // namespace qfengine
