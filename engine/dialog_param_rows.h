// The block's twelve dialog parameters as the engine hands them over: the option names every
// interface uses for them, the names of the code values, and the one default of each, in the
// one table that qfmod and the Python package read. Their order and codes are the contract's
// (quarnelflux/dialog_params.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/call_scope.h"
#include "quarnelflux/dialog_params.h"

namespace qfengine {

struct CodeName {
  std::string_view name;
  int32_t code;
};

struct DialogParamRow {
  std::string_view option;  // option name without its dashes, also the --tune NAME
  // The default: a 1 x n row of these values (a scalar when n is 1).
  std::span<const double> defaultValues;
  std::span<const CodeName> codes;  // names that stand for the codes
  // The block takes a new value during a run (a scheme only within its family, points only
  // as many as before), so a front end offers a setter for it; it refuses any change of the
  // others while the run goes on.
  bool changesWhileRunning = false;
};

// The twelve, in index order.
std::span<const DialogParamRow, NUM_DIALOG_PARAMS> dialogParamRows();

// The index of the parameter with this option name (no dashes), if any.
std::optional<int> findDialogParam(std::string_view option);

// The code that a name stands for in the parameter's list of code names, if any.
std::optional<int32_t> codeNamed(int index, std::string_view name);

// The parameter's default as a new array.
qfhost::ArrayPtr defaultValue(int index);

// The M-ary number of a scheme when none is given: the points of a scheme whose table has a
// fixed size (OQPSK's 4, the only M it takes), else the table's default.
double defaultMAry(int32_t scheme);

// One value for each of the twelve parameters, starting from the defaults. A value type:
// a copy holds arrays of its own, so each model compiled from it owns what it was given.
class DialogParams {
 public:
  DialogParams();
  DialogParams(const DialogParams& other);
  DialogParams& operator=(const DialogParams& other);
  DialogParams(DialogParams&&) noexcept = default;
  DialogParams& operator=(DialogParams&&) noexcept = default;
  ~DialogParams() = default;

  void set(int index, qfhost::ArrayPtr value);
  const zyArray* get(int index) const { return values_.at(index).get(); }
  // The first real element, NaN when the parameter has none.
  double first(int index) const;
  // first() truncated toward zero as the block reads a code or count: 0 for NaN and for
  // values beyond int32.
  int32_t code(int index) const { return truncateToInt32(first(index)); }
  // The element count, saturated as the block reads it.
  int32_t count(int index) const { return countToInt32(zyGetNumberOfElements(get(index))); }
  // M and k, as the block derives them from these parameters.
  int32_t constellationSize() const;
  int32_t bitsPerSymbol() const;

 private:
  std::array<qfhost::ArrayPtr, NUM_DIALOG_PARAMS> values_;
};

}  // namespace qfengine
