#include "block/mapping/point_lookup.h"

#include <array>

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

int64_t pointLookupEntries(const PointLookupSpec& spec) {
  if (spec.bitInput) return spec.k >= 0 && spec.k < 31 ? int64_t{1} << spec.k : 0;
  return spec.m > 0 ? spec.m : 0;
}

bool pointLookupFits(const PointLookupSpec& spec, const SymbolWork& work) {
  const int64_t doublesPerEntry = complexTable(spec.scheme) ? 2 : 1;
  return pointLookupEntries(spec) * doublesPerEntry <= work.constellationDoubles;
}

bool pointLookupIsTable(const PointLookupSpec& spec) {
  return !spec.bitInput && complexTable(spec.scheme);
}

void buildPointLookup(const PointLookupSpec& spec, const SymbolWork& work, PointLookup& lookup) {
  if (pointLookupIsTable(spec)) {
    lookup.pairs = work.constellation;
    return;
  }
  const bool pairsInTable = complexTable(spec.scheme);
  const bool perAxis = schemeTraits(spec.scheme).grayPerAxis;
  const int64_t entries = pointLookupEntries(spec);
  // Keys of more than 8 bits do not fit the storage; they are never built.
  const int32_t unusedBits =
      spec.bitInput && spec.k >= 0 && spec.k <= MAX_KEY_BITS ? MAX_KEY_BITS - spec.k : 0;
  for (int64_t key = 0; key < entries && key < MAX_LOOKUP_ENTRIES; ++key) {
    uint32_t v = static_cast<uint32_t>(key);
    if (spec.bitInput) {
      v = static_cast<uint32_t>(REVERSED_BYTES[key]) >> unusedBits;
      if (spec.grayOrdering) v = grayLabelToIndex(v, perAxis, spec.m, spec.k);
    }
    double* entry = lookup.storage + 2 * key;
    if (pairsInTable) {
      entry[0] = work.constellation[2 * v];
      entry[1] = work.constellation[2 * v + 1];
    } else {
      entry[0] = work.constellation[v];
      entry[1] = 0.0;
    }
  }
  lookup.pairs = lookup.storage;
}
