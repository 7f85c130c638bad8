// Frame-based output: one call maps a whole input frame and writes a whole output frame at
// the input's rate, holding each symbol for its N samples.
#include <algorithm>

#include "block/mapping/kernels/frame_kernels.h"
#include "block/mapping/map_symbols.h"
#include "block/output/fast_frame_paths.h"
#include "block/output/output_paths.h"
#include "block/rules/derived.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// s0 N times, s1 N times, ...: the output law out[j] = symbols[j / N].
void writeHeldSymbols(const SymbolWork& work, const OutputSpan& out, int64_t count, int64_t n) {
  int64_t next = 0;
  for (int64_t p = 0; p < count; ++p) next = out.hold(next, work.symbols + 2 * p, n);
}

// Each symbol period is N samples from `symbols`, then N from `delayedSymbols`, which is
// what delays the quadrature part by half a symbol. The toggle in `sampleCounter` says
// which half comes next and flips after every complete half: 2S flips a frame, so a frame
// ends as it began.
void writeOqpskHalves(const SymbolWork& work, const OutputSpan& out, int64_t count, int64_t n) {
  int32_t& toggle = *work.sampleCounter;
  int64_t next = 0;
  for (int64_t p = 0; p < count; ++p) {
    for (int half = 0; half < 2; ++half) {
      const double* source = toggle == 0 ? work.symbols : work.delayedSymbols;
      const int64_t written = out.hold(next, source + 2 * p, n) - next;
      if (written < n) return;  // the port is full: no later half is written
      next += n;
      toggle = toggle == 0 ? 1 : 0;
    }
  }
}

// A frame of one symbol (bar the delayed scheme's): the plain mapper's one-symbol form maps
// it in less time than the faster paths take to refuse it.
bool holdsOneSymbol(const BlockRecord* record, const MappingCodes& codes) {
  if (schemeTraits(codes.scheme).symbol == SchemeSymbol::delayedPoint) return false;
  const int32_t width = record->inputPorts[0].width;
  return codes.inputType == INPUT_INTEGER ? width == 1 : width == bitsPerSymbol(codes.m);
}

}  // namespace

void computePlainFrameOutputs(BlockRecord* record, const MappingCodes& codes,
                              const SymbolWork& work, const OutputSpan& out) {
  // Mapped on every call; an error is left for the engine, and the frame is still written.
  mapSymbols(record, work, codes);
  const int64_t n = samplesPerSymbol(record);
  if (n <= 0) return;
  const int64_t count = std::min<int64_t>(symbolsPerFrame(record, codes), work.symbolEntries);
  if (schemeTraits(codes.scheme).symbol == SchemeSymbol::delayedPoint) {
    writeOqpskHalves(work, out, std::min(count, work.delayedEntries), n);
  } else {
    writeHeldSymbols(work, out, count, n);
  }
}

void computeFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out) {
  // Each parameter the mapping needs is read once, whichever path takes the frame.
  const MappingCodes codes = readMappingCodes(record, modScheme(record));
  if (!holdsOneSymbol(record, codes) &&
      computeFastFrameOutputs(record, codes, work, out, chooseFrameKernels())) {
    return;
  }
  computePlainFrameOutputs(record, codes, work, out);
}
