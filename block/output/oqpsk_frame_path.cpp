#include "block/output/oqpsk_frame_path.h"

#include <algorithm>

#include "block/mapping/byte_ranges.h"
#include "block/mapping/map_symbols.h"
#include "block/rules/derived.h"
#include "quarnelflux/scheme_traits.h"

bool computeOqpskFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                              const FrameKernels& kernels) {
  if (schemeTraits(modScheme(record)).symbol != SchemeSymbol::delayedPoint) return false;
  const int64_t n = samplesPerSymbol(record);
  if (n < 1) return false;
  const ByteRange output{out.data, out.elements * 16};
  if (overlaps(output, {work.symbols, work.symbolEntries * 16}) ||
      overlaps(output, {work.delayedSymbols, work.delayedEntries * 16})) {
    return false;
  }
  mapSymbols(record, work, modScheme(record));
  const int64_t count =
      std::min<int64_t>({symbolsPerFrame(record), work.symbolEntries, work.delayedEntries});
  // N samples from `symbols`, then N from `delayedSymbols`, the toggle in `sampleCounter`
  // flipping after every complete half; a half that does not fit ends the frame unflipped.
  const int64_t fullHalves = out.elements / n;
  int32_t& toggle = *work.sampleCounter;
  // Whole periods first: two flips each leave the toggle as it was.
  const int64_t wholePeriods = std::min(count, fullHalves / 2);
  if (wholePeriods > 0) {
    kernels.writeHalves({toggle == 0 ? work.symbols : work.delayedSymbols,
                         toggle == 0 ? work.delayedSymbols : work.symbols, wholePeriods, n,
                         out.data});
  }
  for (int64_t half = 2 * wholePeriods; half < 2 * count; ++half) {
    const double* source = (toggle == 0 ? work.symbols : work.delayedSymbols) + 2 * (half / 2);
    if (half >= fullHalves) {
      out.hold(half * n, source, n);
      return true;
    }
    kernels.fill(out.data + 2 * half * n, source, n);
    toggle = toggle == 0 ? 1 : 0;
  }
  return true;
}
