/*
 * Derives the number of symbols and the values each takes from the dialog parameters: 4 points for
 * OQPSK, the constellation's length for the general scheme, else M without its fraction.
 */
#include "cli/symbol_alphabet.h"

#include <cmath>

namespace qfcli {
namespace {

// Far beyond any table the engine would allocate; keeps the conversion below defined.
constexpr double MAX_TABLE_SIZE = 9007199254740992.0;  // 2^53

}  // namespace

SymbolAlphabet symbolAlphabet(const qfengine::DialogParams& params) {
  SymbolAlphabet alphabet;
  alphabet.scheme = params.code(qfengine::DIALOG_MOD_SCHEME);
  alphabet.bitInput = params.code(qfengine::DIALOG_INPUT_TYPE) != qfengine::INPUT_CODE_INTEGER;
  alphabet.grayOrdering = params.code(qfengine::DIALOG_ORDERING) == qfengine::ORDERING_CODE_GRAY;
  double m = 0.0;
  if (alphabet.scheme == qfengine::SCHEME_CODE_OQPSK) {
    m = 4.0;
  } else if (alphabet.scheme == qfengine::SCHEME_CODE_GENERAL) {
    m = static_cast<double>(zyGetNumberOfElements(params.get(qfengine::DIALOG_CONST_REAL)));
  } else {
    m = std::trunc(params.first(qfengine::DIALOG_M_ARY));
  }
  // The negated test also catches NaN, which a plain m < 0 would let through to the integer
  // conversion.
  if (!(m >= 0.0)) m = 0.0;
  if (m > MAX_TABLE_SIZE) m = MAX_TABLE_SIZE;
  alphabet.tableSize = static_cast<uint64_t>(m);
  alphabet.bits = qfengine::bitsForPoints(m);
  // Integer input carries a symbol in one value, bit input one value a bit.
  alphabet.valuesPerSymbol = alphabet.bitInput ? alphabet.bits : 1;
  return alphabet;
}

}  // namespace qfcli
