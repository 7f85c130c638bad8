// What one input symbol is under a model's dialog parameters: k bits, most significant
// first, or one integer table index. The random input and the plot's bit labels follow it.
#pragma once

#include <cstdint>

#include "engine/dialog_param_rows.h"

namespace qfengine {

struct SymbolAlphabet {
  int32_t scheme = 0;           // the scheme code
  bool bitInput = true;         // bits, else integer indices
  bool grayOrdering = false;    // bit labels are Gray-decoded to the table index
  int32_t bits = 0;             // k; 2 for OQPSK
  int32_t valuesPerSymbol = 1;  // input values one symbol takes: k bits, or one integer
  uint64_t tableSize = 0;       // M: the indices an integer may take (4 for OQPSK)
};

// The alphabet the parameters describe. Meant for parameters the block has accepted (a
// compiled model's): codes and sizes follow the block's own rules, and nothing is
// refused here.
SymbolAlphabet symbolAlphabet(const DialogParams& params);

}  // namespace qfengine
