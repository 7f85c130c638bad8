#include "block/mapping/map_symbols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "block/mapping/gray_decode.h"
#include "block/rules/derived.h"
#include "block/rules/input_values.h"
#include "block/rules/mapping_messages.h"
#include "block/rules/param_read.h"
#include "block/rules/phase.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/scheme_traits.h"

namespace {

// One call of the mapper: the settings it reads once, and its cursor over the input values,
// which it consumes in order.
struct MappingCall {
  int32_t scheme;
  SchemeSymbol symbol;  // what the scheme's table entries are
  int32_t inputType;
  int32_t m;
  int32_t k;
  // A table of fixed points (OQPSK) takes their bits and no ordering; the others take k bits,
  // most significant first, and an index up to M - 1.
  int32_t labelBits;
  double lastIndex;
  bool grayLabels;   // bit labels are Gray-decoded
  bool grayPerAxis;  // per axis (QAM)
  bool sampleBased;
  int64_t oqpskSymbols;  // S_O: symbols the input holds at two bits (one integer) each
  const double* input;
  int64_t next = 0;

  double read() { return input[next++]; }
};

// The remainder in 0..divisor-1 whatever the sign of the value (divisor > 0).
int64_t wrapIndex(int64_t value, int64_t divisor) {
  // In step every value is already in range; the division is for the rest.
  if (value >= 0 && value < divisor) return value;
  const int64_t remainder = value % divisor;
  return remainder < 0 ? remainder + divisor : remainder;
}

// Counts one OQPSK symbol; past the largest count the counter starts again from 0.
void countOqpskSymbol(int32_t& counter) {
  counter = counter == INT32_MAX ? 0 : counter + 1;
}

// Reads the next symbol's index into v; the message of the first bad value otherwise.
// Inlined into both loops (as -O3 would) so that the per-symbol checks fold away.
[[gnu::always_inline]] inline const char* readIndex(MappingCall& call, const SymbolWork& work,
                                                    uint32_t& v) {
  const bool oqpsk = call.symbol == SchemeSymbol::delayedPoint;
  if (call.inputType == INPUT_INTEGER) {
    if (oqpsk) countOqpskSymbol(*work.symbolCounter);
    const double value = call.read();
    if (!isIndex(value, call.lastIndex)) return oqpsk ? NOT_AN_OQPSK_INDEX : NOT_AN_INDEX;
    v = indexOf(value);
    return nullptr;
  }
  if (call.inputType != INPUT_BIT) return INVALID_INPUT_TYPE;
  if (oqpsk) countOqpskSymbol(*work.symbolCounter);
  v = 0;
  for (int32_t b = 0; b < call.labelBits; ++b) {
    const double value = call.read();
    if (!isBit(value)) return NOT_BINARY;
    v = 2 * v + (value == 1.0 ? 1u : 0u);
  }
  if (call.grayLabels) v = grayLabelToIndex(v, call.grayPerAxis, call.m, call.k);
  return nullptr;
}

// Table entry v as a complex point (PSK, QAM, general, OQPSK); false beyond the table.
bool pointAt(const SymbolWork& work, uint32_t v, const double*& point) {
  if (2 * static_cast<int64_t>(v) + 2 > work.constellationDoubles) return false;
  point = work.constellation + 2 * static_cast<int64_t>(v);
  return true;
}

// Table entry v as a real value (DPSK increment, PAM amplitude); false beyond the table.
bool valueAt(const SymbolWork& work, uint32_t v, double& value) {
  if (static_cast<int64_t>(v) >= work.constellationDoubles) return false;
  value = work.constellation[v];
  return true;
}

// The quadrature delay: symbol j keeps the real part of its own point and takes the
// imaginary part of the point before it, which for the first symbol of a frame is the last
// point of the previous frame; then j's own point is kept for the next symbol. Inlined into
// writeSymbol's loops, as readIndex is.
[[gnu::always_inline]] inline void writeOqpskSymbol(const MappingCall& call, const SymbolWork& work,
                                                    int64_t j, const double* point,
                                                    int64_t frameSpan) {
  int64_t source = j;
  if (!call.sampleBased && call.oqpskSymbols > 1) {
    int32_t& counter = *work.symbolCounter;
    counter = static_cast<int32_t>(wrapIndex(counter, call.oqpskSymbols));
    // In step, the reduced count is 1 only for the frame's first symbol, and both sources
    // name the symbol before j; wrapping keeps an out-of-step counter inside the vector.
    source = counter == 1 ? j + call.oqpskSymbols - 1 : j - 1;
    source = wrapIndex(source, frameSpan);
  }
  double* symbol = work.symbols + 2 * j;
  double* delayed = work.delayedSymbols + 2 * j;
  symbol[1] = work.delayedSymbols[2 * source + 1];
  symbol[0] = point[0];
  delayed[0] = point[0];
  delayed[1] = point[1];
}

// Writes entry j of `symbols` for index v; the message when nothing can be written.
// Inlined into both loops, as readIndex is.
[[gnu::always_inline]] inline const char* writeSymbol(const MappingCall& call,
                                                      const SymbolWork& work, int64_t j, uint32_t v,
                                                      int64_t frameSpan) {
  double* symbol = work.symbols + 2 * j;
  const double* point = nullptr;
  double value = 0.0;
  switch (call.symbol) {
    case SchemeSymbol::point:
      if (!pointAt(work, v, point)) return OUTSIDE_TABLE;
      symbol[0] = point[0];
      symbol[1] = point[1];
      return nullptr;
    case SchemeSymbol::phaseTurn:
      if (!valueAt(work, v, value)) return OUTSIDE_TABLE;
      dpskStep(value, *work.dpskPhase, symbol);
      return nullptr;
    case SchemeSymbol::amplitude:
      if (!valueAt(work, v, value)) return OUTSIDE_TABLE;
      symbol[0] = value;
      symbol[1] = 0.0;
      return nullptr;
    case SchemeSymbol::delayedPoint:
      if (!pointAt(work, v, point)) return OUTSIDE_TABLE;
      writeOqpskSymbol(call, work, j, point, frameSpan);
      return nullptr;
    case SchemeSymbol::none:
      break;
  }
  return INVALID_SCHEME;
}

// Symbols this call maps: S, but never more than the input holds or the vectors take.
int64_t symbolsToMap(const MappingCall& call, const SymbolWork& work, int64_t inputWidth,
                     int32_t symbolsPerFrameValue) {
  const bool oqpsk = call.symbol == SchemeSymbol::delayedPoint;
  int64_t count = std::min<int64_t>(symbolsPerFrameValue, work.symbolEntries);
  const int64_t valuesPerSymbol = call.inputType == INPUT_BIT ? call.labelBits : 1;
  // For OQPSK this is S_O, which differs from S when M is not 4.
  if (valuesPerSymbol > 0) count = std::min(count, inputWidth / valuesPerSymbol);
  if (oqpsk) count = std::min(count, work.delayedEntries);
  return std::max<int64_t>(count, 0);
}

// A frame of exactly one symbol of a scheme without a delayed part, mapped without the
// general call's set-up; false (nothing read or written) for any other frame. The same
// checks, messages and writes as the general loop for its one symbol.
bool mapSingleSymbol(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes,
                     const SchemeTraits& traits) {
  if (traits.fixedPoints != 0 || traits.symbol == SchemeSymbol::none ||
      traits.symbol == SchemeSymbol::delayedPoint || work.symbolEntries < 1) {
    return false;
  }
  const PortRecord& port = record->inputPorts[0];
  if (port.signal == nullptr) return false;
  const int32_t k = bitsPerSymbol(codes.m);
  if (codes.inputType == INPUT_INTEGER) {
    if (port.width != 1) return false;
  } else if (codes.inputType != INPUT_BIT || k < 1 || port.width != k) {
    return false;
  }
  MappingCall call{};
  call.symbol = traits.symbol;
  call.inputType = codes.inputType;
  call.m = codes.m;
  call.k = k;
  call.labelBits = k;
  call.lastIndex = static_cast<double>(codes.m) - 1.0;
  call.grayLabels = codes.ordering == ORDER_GRAY;
  call.grayPerAxis = traits.grayPerAxis;
  call.input = static_cast<const double*>(port.signal);
  uint32_t v = 0;
  const char* message = readIndex(call, work, v);
  if (message == nullptr) message = writeSymbol(call, work, 0, v, 0);
  if (message != nullptr) record->errorStatus = message;
  return true;
}

// Maps the frame symbol by symbol with the vectors viewed and the codes read by the caller.
void mapFrameByLoop(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes) {
  const PortRecord& port = record->inputPorts[0];
  const int64_t inputWidth = port.signal != nullptr ? std::max<int32_t>(port.width, 0) : 0;

  const SchemeTraits& traits = schemeTraits(codes.scheme);
  MappingCall call{};
  call.scheme = codes.scheme;
  call.symbol = traits.symbol;
  call.inputType = codes.inputType;
  const int32_t ordering = codes.ordering;
  call.m = codes.m;
  call.k = bitsPerSymbol(call.m);
  const int32_t fixedPoints = traits.fixedPoints;
  call.labelBits = fixedPoints > 0 ? bitsPerSymbol(fixedPoints) : call.k;
  call.lastIndex = static_cast<double>(fixedPoints > 0 ? fixedPoints : call.m) - 1.0;
  call.grayLabels = fixedPoints == 0 && ordering == ORDER_GRAY;
  call.grayPerAxis = traits.grayPerAxis;
  call.sampleBased = port.frameData == FRAME_SAMPLE_BASED;
  call.oqpskSymbols = call.inputType == INPUT_INTEGER ? inputWidth : inputWidth / 2;
  call.input = static_cast<const double*>(port.signal);

  const int32_t symbolsPerFrameValue = symbolsPerFrame(port.width, call.inputType, call.k);
  const int64_t count = symbolsToMap(call, work, inputWidth, symbolsPerFrameValue);
  // The OQPSK source of a quadrature part stays among the entries this frame can hold.
  const int64_t frameSpan = std::min(call.oqpskSymbols, work.delayedEntries);
  for (int64_t j = 0; j < count; ++j) {
    uint32_t v = 0;
    const char* message = readIndex(call, work, v);
    if (message == nullptr) message = writeSymbol(call, work, j, v, frameSpan);
    if (message != nullptr) {
      record->errorStatus = message;
      return;
    }
  }
}

void mapFrame(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes) {
  if (!mapSingleSymbol(record, work, codes, schemeTraits(codes.scheme))) {
    mapFrameByLoop(record, work, codes);
  }
}

}  // namespace

void mapSymbolsByLoop(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes) {
  if (record->inputPorts == nullptr) return;
  mapFrameByLoop(record, work, codes);
}

void mapSymbols(BlockRecord* record) {
  SymbolWork work{};
  if (!viewSymbolWork(record, work)) return;
  mapSymbols(record, work, modScheme(record));
}

void mapSymbols(BlockRecord* record, const SymbolWork& work, int32_t scheme) {
  if (record->inputPorts == nullptr) return;
  mapFrame(record, work, readMappingCodes(record, scheme));
}

void mapSymbols(BlockRecord* record, const SymbolWork& work, const MappingCodes& codes) {
  if (record->inputPorts == nullptr) return;
  mapFrame(record, work, codes);
}
