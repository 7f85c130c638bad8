#include "block/mapping/point_lookup.h"

#include "block/mapping/gray_decode.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// Entries are the complex points themselves (PSK, QAM, general).
bool complexTable(int32_t scheme) {
  return schemeTraits(scheme).symbol == SchemeSymbol::point;
}

uint32_t reverseBits(uint32_t key, int32_t bits) {
  uint32_t label = 0;
  for (int32_t b = 0; b < bits; ++b) label = (label << 1) | ((key >> b) & 1u);
  return label;
}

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
  const int64_t entries = pointLookupEntries(spec);
  for (int64_t key = 0; key < entries && key < MAX_LOOKUP_ENTRIES; ++key) {
    uint32_t v = static_cast<uint32_t>(key);
    if (spec.bitInput) {
      v = reverseBits(v, spec.k);
      if (spec.grayOrdering) v = grayLabelToIndex(v, spec.scheme, spec.m, spec.k);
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
