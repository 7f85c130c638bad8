// Sample-based output: multirate. The input carries one symbol per input hit and the output
// runs N times faster (2N for OQPSK), sending one held sample per output hit.
#include "block/mapping/map_symbols.h"
#include "block/output/output_paths.h"
#include "block/rules/derived.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/engine_services.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// The first N output hits of a symbol period send `symbols`[0], the next N
// `delayedSymbols`[0]; the counter then starts the next period.
void writeOqpskSample(const SymbolWork& work, const OutputSpan& out, int32_t n) {
  int32_t& counter = *work.sampleCounter;
  const int32_t c = counter;
  // A counter at its largest value starts again rather than overflow.
  counter = c == INT32_MAX ? 0 : c + 1;
  if (c < n) {
    out.hold(0, work.symbols, 1);
    return;
  }
  out.hold(0, work.delayedSymbols, 1);
  const int64_t period = 2 * static_cast<int64_t>(n);
  if (period > 0 && (static_cast<int64_t>(c) + 1) % period == 0) counter = 0;
}

// An input hit: the symbol mapped into `symbols`, and `symbolReady` set even when the
// mapping stored an error.
void mapInputSymbol(BlockRecord* record, int32_t scheme) {
  SymbolWork work{};
  if (!viewSymbolWork(record, work)) return;  // declared, as checked by the caller
  mapSymbols(record, work, scheme);
  *work.symbolReady = 1;
}

// An output hit: the held value, or for OQPSK the half the sample counter names.
void writeHeldSample(BlockRecord* record, const OutputSpan& out, int32_t scheme) {
  if (out.elements < 1) return;
  const WorkVectorRecord& symbols = record->workVectors[WORK_SYMBOLS];
  if (schemeTraits(scheme).symbol != SchemeSymbol::delayedPoint) {
    if (workVectorDoubles(symbols) < 2) return;
    out.hold(0, static_cast<const double*>(symbols.data), 1);
    return;
  }
  SymbolWork work{};
  if (!viewSymbolWork(record, work)) return;  // declared, as checked by the caller
  // No OQPSK output before the first symbol has been mapped.
  if (work.symbolEntries < 1 || *work.symbolReady == 0 || work.delayedEntries < 1) return;
  writeOqpskSample(work, out, samplesPerSymbol(record));
}

}  // namespace

void computeSampleOutputs(BlockRecord* record, const OutputSpan& out) {
  // Nothing happens while the vectors are not declared. Each step then touches only the
  // vectors it needs, looked up where it needs them: the mapping changes no vector record.
  if (!symbolWorkDeclared(record)) return;
  // Both hits are read before the mapping, which changes neither: the two tests then share
  // their loads of the engine's tables.
  const bool inputHit = qfhost::isSampleHitInline(record, record->inputPorts[0].sampleTimeIndex);
  const bool outputHit = qfhost::isSampleHitInline(record, record->outputPorts[0].sampleTimeIndex);
  if (!inputHit && !outputHit) return;
  const int32_t scheme = modScheme(record);  // read once for the mapping and the output
  if (inputHit) mapInputSymbol(record, scheme);
  if (outputHit) writeHeldSample(record, out, scheme);
}
