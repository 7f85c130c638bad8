#include "block/mapping/fused_frame_path.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "block/mapping/byte_ranges.h"
#include "block/mapping/point_lookup.h"
#include "block/rules/derived.h"
#include "block/rules/mapping_messages.h"
#include "block/rules/param_read.h"
#include "block/rules/phase.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// Symbols read and then written per run: at 8 bits or fewer each, a run's bits fit the
// packed words, and its keys stay in the first-level cache between the two steps.
constexpr int64_t RUN_SYMBOLS = MAX_PACKED_VALUES / MAX_KEY_BITS;

// A lookup entry costs about twice what the fused path then saves on each symbol against the
// plain mapper (16-QAM, 16 entries: four-symbol frames faster plain, eight about even; 64-QAM
// with 16 symbols faster plain, with 64 faster fused).
constexpr int64_t ENTRIES_REPAID_PER_SYMBOL = 2;

// Whether building the lookup is repaid by the symbols the frame maps with it.
bool lookupPays(int64_t entries, int64_t symbols) {
  return entries <= ENTRIES_REPAID_PER_SYMBOL * symbols;
}

struct FusedPlan {
  PointLookupKey lookup;
  const double* input;
  int64_t valuesPerSymbol;
  double last;          // integer input: the largest index accepted
  int64_t samples;      // N
  int64_t mapCount;     // symbols mapped, counted as the plain mapper counts them
  int64_t sendCount;    // symbols sent, counted as the plain frame copy counts them
  int64_t fullSymbols;  // sent symbols whose N samples all lie inside the port
};

// Every scheme but the one whose quadrature part is delayed, which the OQPSK path takes.
bool isFusedScheme(int32_t scheme) {
  const SchemeSymbol symbol = schemeTraits(scheme).symbol;
  return symbol != SchemeSymbol::none && symbol != SchemeSymbol::delayedPoint;
}

// Writing samples while the frame is still being read is only the same as reading it all
// first when nothing written is also read.
bool buffersApart(const SymbolWork& work, const OutputSpan& out, ByteRange input) {
  const ByteRange output{out.data, out.elements * 16};
  const ByteRange symbols{work.symbols, work.symbolEntries * 16};
  const ByteRange table{work.constellation, work.constellationDoubles * 8};
  const ByteRange phase{work.dpskPhase, 8};
  for (const ByteRange& read : {input, table, phase}) {
    if (overlaps(output, read) || overlaps(symbols, read)) return false;
  }
  return !overlaps(output, symbols);
}

bool planFusedFrame(const BlockRecord* record, const MappingCodes& codes, const SymbolWork& work,
                    const OutputSpan& out, FusedPlan& plan) {
  const PortRecord& port = record->inputPorts[0];
  if (port.signal == nullptr) return false;
  const int32_t type = codes.inputType;
  if (!isFusedScheme(codes.scheme) || (type != INPUT_BIT && type != INPUT_INTEGER)) return false;
  const int32_t m = codes.m;
  const int32_t k = bitsPerSymbol(m);
  plan.lookup = {codes.scheme, type == INPUT_BIT, codes.ordering == ORDER_GRAY, m, k};
  if (plan.lookup.bitInput ? (k < 1 || k > MAX_KEY_BITS) : m < 1) return false;

  // The frame's size first: a small frame is left to the plain path before anything else is
  // read, the smallest (fewer values than half the entries) before any division.
  plan.input = static_cast<const double*>(port.signal);
  const int64_t inputWidth = std::max<int32_t>(port.width, 0);
  const int64_t entries = pointLookupEntries(plan.lookup);
  const bool builtLookup = !pointLookupIsTable(plan.lookup);
  if (builtLookup && !lookupPays(entries, inputWidth)) return false;
  plan.valuesPerSymbol = plan.lookup.bitInput ? k : 1;
  plan.last = static_cast<double>(m) - 1.0;
  plan.sendCount =
      std::max<int64_t>(0, std::min<int64_t>(symbolsPerFrame(record, codes), work.symbolEntries));
  plan.mapCount = std::min(plan.sendCount, inputWidth / plan.valuesPerSymbol);
  if (builtLookup && (entries > MAX_LOOKUP_ENTRIES || !lookupPays(entries, plan.mapCount))) {
    return false;
  }
  if (!pointLookupFits(plan.lookup, work)) return false;

  plan.samples = samplesPerSymbol(record);
  if (plan.samples < 1) return false;
  plan.fullSymbols = std::min(plan.sendCount, out.elements / plan.samples);
  return buffersApart(work, out, {plan.input, inputWidth * 8});
}

// Keys of `count` symbols from symbol `first` on; returns how many come before the first
// symbol holding a bad value.
int64_t readRun(const FusedPlan& plan, const FrameKernels& kernels, int64_t first, int64_t count,
                uint32_t* keys) {
  if (!plan.lookup.bitInput) return kernels.readIndexes(plan.input + first, count, plan.last, keys);
  const int64_t k = plan.valuesPerSymbol;
  const int64_t values = count * k;
  uint64_t ones[PACKED_WORDS + 1];  // one spare word: a key may straddle two words
  uint64_t valid[PACKED_WORDS];
  kernels.packBits(plan.input + first * k, values, ones, valid);
  ones[PACKED_WORDS] = 0;

  int64_t accepted = values;  // values before the first that is neither 0 nor 1
  for (int64_t w = 0; w * 64 < values; ++w) {
    const int64_t inWord = std::min<int64_t>(64, values - w * 64);
    const uint64_t wanted = inWord == 64 ? ~uint64_t{0} : (uint64_t{1} << inWord) - 1;
    const uint64_t refused = ~valid[w] & wanted;
    if (refused != 0) {
      accepted = w * 64 + std::countr_zero(refused);
      break;
    }
  }
  const int64_t symbols = accepted / k;
  const uint64_t keyMask = (uint64_t{1} << k) - 1;
  for (int64_t s = 0; s < symbols; ++s) {
    const int64_t bit = s * k;
    const int64_t shift = bit % 64;
    uint64_t bits = ones[bit / 64] >> shift;
    if (shift + k > 64) bits |= ones[bit / 64 + 1] << (64 - shift);
    keys[s] = static_cast<uint32_t>(bits & keyMask);
  }
  return symbols;
}

// DPSK: each symbol turns the running phase by its increment, exactly as the mapper does.
void writeDpskRun(const FusedPlan& plan, const SymbolWork& work, const OutputSpan& out,
                  const FrameKernels& kernels, const double* pairs, const uint32_t* keys,
                  int64_t first, int64_t count) {
  const int64_t n = plan.samples;
  for (int64_t s = 0; s < count; ++s) {
    const int64_t j = first + s;
    const double increment = pairs[2 * static_cast<int64_t>(keys[s])];
    double* symbol = work.symbols + 2 * j;
    dpskStep(increment, *work.dpskPhase, symbol);
    if (j < plan.fullSymbols) {
      kernels.fill(out.data + 2 * j * n, symbol, n);
    } else {
      out.hold(j * n, symbol, n);
    }
  }
}

void writeRun(const FusedPlan& plan, const SymbolWork& work, const OutputSpan& out,
              const FrameKernels& kernels, const double* pairs, const uint32_t* keys, int64_t first,
              int64_t count) {
  if (schemeTraits(plan.lookup.scheme).symbol == SchemeSymbol::phaseTurn) {
    writeDpskRun(plan, work, out, kernels, pairs, keys, first, count);
    return;
  }
  const int64_t n = plan.samples;
  const int64_t full = std::clamp<int64_t>(plan.fullSymbols - first, 0, count);
  kernels.writeHeld({keys, count, pairs, work.symbols + 2 * first,
                     full > 0 ? out.data + 2 * first * n : nullptr, n, full});
  // Past the end of the port a symbol is mapped all the same, and sends what still fits.
  for (int64_t s = full; s < count; ++s) {
    out.hold((first + s) * n, work.symbols + 2 * (first + s), n);
  }
}

// The frame the plan takes. Apart from the plan, so that a frame left to the plain path does
// not pay for this function's stack of keys and lookup (about 5 KiB).
[[gnu::noinline]] void mapFusedFrame(BlockRecord* record, const FusedPlan& plan,
                                     const SymbolWork& work, const OutputSpan& out,
                                     const FrameKernels& kernels) {
  PointLookup lookup;
  buildPointLookup(plan.lookup, work, lookup);

  int64_t mapped = 0;
  bool failed = false;
  // Whole keys in every four-value compare, and every sample inside the port: one pass.
  const int64_t k = plan.valuesPerSymbol;
  if (kernels.mapBitSymbols != nullptr && plan.lookup.bitInput &&
      schemeTraits(plan.lookup.scheme).symbol != SchemeSymbol::phaseTurn &&
      (k == 1 || k == 2 || k == 4 || k == 8)) {
    const int64_t count = std::min(plan.mapCount, plan.fullSymbols);
    if (count > 0) {
      mapped = kernels.mapBitSymbols({plan.input, count, static_cast<int32_t>(k), lookup.pairs,
                                      work.symbols, out.data, plan.samples});
      failed = mapped < count;
    }
  }
  uint32_t keys[RUN_SYMBOLS];
  while (!failed && mapped < plan.mapCount) {
    const int64_t count = std::min(RUN_SYMBOLS, plan.mapCount - mapped);
    const int64_t accepted = readRun(plan, kernels, mapped, count, keys);
    writeRun(plan, work, out, kernels, lookup.pairs, keys, mapped, accepted);
    mapped += accepted;
    failed = accepted < count;
  }
  if (failed) record->errorStatus = plan.lookup.bitInput ? NOT_BINARY : NOT_AN_INDEX;
  // Entries this call did not map keep their old contents and are sent all the same.
  for (int64_t j = mapped; j < plan.sendCount; ++j) {
    out.hold(j * plan.samples, work.symbols + 2 * j, plan.samples);
  }
}

}  // namespace

bool computeFusedFrameOutputs(BlockRecord* record, const MappingCodes& codes,
                              const SymbolWork& work, const OutputSpan& out,
                              const FrameKernels& kernels) {
  FusedPlan plan{};
  if (!planFusedFrame(record, codes, work, out, plan)) return false;
  mapFusedFrame(record, plan, work, out, kernels);
  return true;
}
