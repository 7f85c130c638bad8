/*
 * Derives from the dialog parameters how many input values form one symbol and how many table
 * indices exist.
 */
#include "engine/symbol_alphabet.h"

#include "quarnelflux/symbol_sizes.h"

namespace qfengine {

SymbolAlphabet symbolAlphabet(const DialogParams& params) {
  SymbolAlphabet alphabet;
  alphabet.scheme = params.code(PARAM_MOD_SCHEME);
  const int32_t inputType = params.code(PARAM_INPUT_TYPE);
  alphabet.bitInput = inputType != INPUT_INTEGER;
  alphabet.grayOrdering = params.code(PARAM_ORDERING) == ORDER_GRAY;
  const int32_t m = params.constellationSize();
  // A negative M cast straight to uint64_t would wrap to a huge size.
  alphabet.tableSize = m > 0 ? static_cast<uint64_t>(m) : 0;
  alphabet.bits = bitsPerSymbol(m);
  alphabet.valuesPerSymbol = valuesPerSymbol(inputType, alphabet.bits);
  return alphabet;
}

}  // namespace qfengine
