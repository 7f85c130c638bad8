// The two paths of the output callback and the output buffer they share.
#pragma once

#include <cstdint>

#include "host/block_record.h"
#include "modulation/symbol_work.h"

// The output port's buffer as complex elements (interleaved re, im).
struct OutputSpan {
  double* data;
  int64_t elements;  // the port's width; nothing is written at or past it

  // Writes `copies` copies of the complex value at `value` from element `next`, stopping at
  // the end of the buffer; returns the element after the last one written.
  int64_t hold(int64_t next, const double* value, int64_t copies) const;
};

// Frame-based and unresolved input: map the whole frame, then write it out.
void computeFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out);

// Sample-based input: multirate, driven by the ports' sample hits.
void computeSampleOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out);
