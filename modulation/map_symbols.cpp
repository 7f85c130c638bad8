// Placeholder until this callback is built.
#include "modulation/map_symbols.h"

void mapSymbols(BlockRecord*) {}
