// A lookup built once per call that turns a symbol's key straight into the pair of doubles
// the symbol mapper writes for it, so that the fast output path spends no work per symbol on
// bit order, Gray decoding or the layout of the table.
#pragma once

#include <cstdint>

#include "block/rules/symbol_work.h"

// Bit input: a key holds a symbol's k bits with the first value read in bit 0, which is the
// order in which a vector compare hands them out. Its label is the key reversed over k bits.
inline constexpr int32_t MAX_KEY_BITS = 8;
inline constexpr int32_t MAX_LOOKUP_ENTRIES = 1 << MAX_KEY_BITS;

// What a lookup is built from, and so what tells one lookup from another.
struct PointLookupKey {
  int32_t scheme;     // SCHEME_PSK, SCHEME_DPSK, SCHEME_PAM, SCHEME_QAM or SCHEME_GENERAL
  bool bitInput;      // keys are bit groups; otherwise keys are the integer values
  bool grayOrdering;  // bit input only
  int32_t m;
  int32_t k;
};

struct PointLookup {
  // Key -> (re, im): the table point for PSK, QAM and the general constellation, (amplitude,
  // 0.0) for PAM, (phase increment, 0.0) for DPSK.
  const double* pairs;
  alignas(32) double storage[2 * MAX_LOOKUP_ENTRIES];
};

// Entries the lookup needs: 2^k for bit input, M for integer input.
int64_t pointLookupEntries(const PointLookupKey& lookupKey);

// True when every entry the lookup needs lies inside the declared table, so that no key
// can name a point the plain mapper would refuse.
bool pointLookupFits(const PointLookupKey& lookupKey, const SymbolWork& work);

// True when the lookup reads the constellation table as it stands and needs no storage:
// integer input to a complex table.
bool pointLookupIsTable(const PointLookupKey& lookupKey);

// Fills the lookup (when pointLookupFits holds and the entries fit the storage or the
// table is used as it stands). Each entry is copied from the table by the same index rule
// as the plain mapper: the label read MSB first, Gray-decoded when asked.
void buildPointLookup(const PointLookupKey& lookupKey, const SymbolWork& work, PointLookup& lookup);
