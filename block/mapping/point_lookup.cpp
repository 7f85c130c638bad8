#include "block/mapping/point_lookup.h"

#include <array>
#include <cstddef>

#include "block/mapping/gray_decode.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// Entries are the complex points themselves (PSK, QAM, general).
bool complexTable(int32_t scheme) {
  return schemeTraits(scheme).symbol == SchemeSymbol::point;
}

// Each byte with its bits in reverse order: a key of k bits reversed over k is its entry
// here shifted right by 8 - k. A table, because the lookup is built on every call.
constexpr std::array<uint8_t, MAX_LOOKUP_ENTRIES> REVERSED_BYTES = [] {
  std::array<uint8_t, MAX_LOOKUP_ENTRIES> reversed{};
  for (uint32_t key = 0; key < reversed.size(); ++key) {
    uint32_t label = 0;
    for (int32_t b = 0; b < MAX_KEY_BITS; ++b) label = (label << 1) | ((key >> b) & 1u);
    reversed[key] = static_cast<uint8_t>(label);
  }
  return reversed;
}();

}  // namespace

int64_t pointLookupEntries(const PointLookupKey& lookupKey) {
  if (lookupKey.bitInput)
    return lookupKey.k >= 0 && lookupKey.k < 31 ? int64_t{1} << lookupKey.k : 0;
  return lookupKey.m > 0 ? lookupKey.m : 0;
}

bool pointLookupFits(const PointLookupKey& lookupKey, const SymbolWork& work) {
  const int64_t doublesPerEntry = complexTable(lookupKey.scheme) ? 2 : 1;
  return pointLookupEntries(lookupKey) * doublesPerEntry <= work.constellationDoubles;
}

bool pointLookupIsTable(const PointLookupKey& lookupKey) {
  return !lookupKey.bitInput && complexTable(lookupKey.scheme);
}

void buildPointLookup(const PointLookupKey& lookupKey, const SymbolWork& work,
                      PointLookup& lookup) {
  if (pointLookupIsTable(lookupKey)) {
    lookup.pairs = work.constellation;
    return;
  }
  const bool pairsInTable = complexTable(lookupKey.scheme);
  const bool perAxis = schemeTraits(lookupKey.scheme).grayPerAxis;
  const int64_t entries = pointLookupEntries(lookupKey);
  // Keys of more than 8 bits do not fit the storage; they are never built.
  const int32_t unusedBits = lookupKey.bitInput && lookupKey.k >= 0 && lookupKey.k <= MAX_KEY_BITS
                                 ? MAX_KEY_BITS - lookupKey.k
                                 : 0;
  for (int64_t key = 0; key < entries && key < MAX_LOOKUP_ENTRIES; ++key) {
    uint32_t v = static_cast<uint32_t>(key);
    if (lookupKey.bitInput) {
      v = static_cast<uint32_t>(REVERSED_BYTES[key]) >> unusedBits;
      if (lookupKey.grayOrdering) v = grayLabelToIndex(v, perAxis, lookupKey.m, lookupKey.k);
    }
    double* entry = lookup.storage + 2 * key;
    if (pairsInTable) {
      const size_t point = 2 * static_cast<size_t>(v);
      entry[0] = work.constellation[point];
      entry[1] = work.constellation[point + 1];
    } else {
      entry[0] = work.constellation[v];
      entry[1] = 0.0;
    }
  }
  lookup.pairs = lookup.storage;
}
