#include "cli/symbol_alphabet.h"

#include <cmath>

namespace qfcli {
namespace {

constexpr int32_t SCHEME_OQPSK_CODE = 6;
constexpr int32_t ORDERING_GRAY_CODE = 2;
// Far beyond any table the engine would allocate; keeps the conversion below defined.
constexpr double MAX_TABLE_SIZE = 9007199254740992.0;  // 2^53

double firstValue(const zyArray* array) {
  const double* data = zyGetPr(array);
  return data != nullptr && zyGetNumberOfElements(array) > 0 ? data[0] : std::nan("");
}

// Truncation toward zero, 0 for NaN and for values beyond int32, as the block reads codes.
int32_t code(const zyArray* array) {
  const double value = firstValue(array);
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

// floor(log2 m) for m >= 1, else 0.
int32_t floorLog2(double m) {
  if (!(m >= 1.0 && std::isfinite(m))) return 0;
  int exponent = 0;
  std::frexp(m, &exponent);
  return exponent - 1;
}

}  // namespace

SymbolAlphabet symbolAlphabet(const qfengine::DialogParams& params) {
  SymbolAlphabet alphabet;
  alphabet.scheme = code(params.get(qfengine::DIALOG_MOD_SCHEME));
  alphabet.bitInput = code(params.get(qfengine::DIALOG_INPUT_TYPE)) != qfengine::INPUT_CODE_INTEGER;
  alphabet.grayOrdering = code(params.get(qfengine::DIALOG_ORDERING)) == ORDERING_GRAY_CODE;
  double m = 0.0;
  if (alphabet.scheme == SCHEME_OQPSK_CODE) {
    m = 4.0;
  } else if (alphabet.scheme == qfengine::SCHEME_CODE_GENERAL) {
    m = static_cast<double>(zyGetNumberOfElements(params.get(qfengine::DIALOG_CONST_REAL)));
  } else {
    m = std::trunc(firstValue(params.get(qfengine::DIALOG_M_ARY)));
  }
  if (!(m >= 0.0)) m = 0.0;
  if (m > MAX_TABLE_SIZE) m = MAX_TABLE_SIZE;
  alphabet.tableSize = static_cast<uint64_t>(m);
  alphabet.bits = floorLog2(m);
  alphabet.valuesPerSymbol = alphabet.bitInput ? alphabet.bits : 1;
  return alphabet;
}

}  // namespace qfcli
