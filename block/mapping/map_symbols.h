// The symbol mapper: one input frame to complex symbols in work vector `symbols`.
#pragma once

#include <cstdint>

#include "block/rules/derived.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/block_record.h"

// Run time, from mdlComputeOutputs: once per frame-based step, once per input hit of a
// sample-based input. Reads the input signal, its width and frame setting, and the scheme,
// input type, ordering and M afresh; reads `constellation`; writes `symbols` and, by scheme,
// `dpskPhase` (DPSK) or `delayedSymbols` and `symbolCounter` (OQPSK). On a bad value stores
// its message and returns at once: the symbols before it stay mapped, the rest keep their
// old contents, and an OQPSK symbol has already been counted. An index beyond the declared
// table is refused the same way. Does nothing while the work vectors are not declared, and
// never reads or writes past the input or a work vector.
void mapSymbols(BlockRecord* record);

// The same for the output paths, which already hold this record's work-vector view (as
// viewSymbolWork fills it) and the scheme code read in this call, so that a step looks the
// vectors up and reads the scheme once. mapSymbols(record) is this with both taken afresh.
void mapSymbols(BlockRecord* record, const SymbolWork& work, int32_t scheme);

// The same with the scheme, input type, ordering and M read in this call by
// readMappingCodes, so that a frame-based step that tries a faster path first reads none of
// them twice.
void mapSymbols(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes);

// The same symbol by symbol for every frame: a frame of one symbol is otherwise mapped by a
// form without the loop's set-up, which the equivalence tests hold to this one.
void mapSymbolsByLoop(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes);
