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
  int64_t hold(int64_t next, const double* value, int64_t copies) const {
    const int64_t end = elements < next + copies ? elements : next + copies;
    for (; next < end; ++next) {
      data[2 * next] = value[0];
      data[2 * next + 1] = value[1];
    }
    return next;
  }
};

// The output port's buffer as the callback sees it: nothing when it has no storage.
OutputSpan outputSpanOf(const PortRecord& output);

// Frame-based and unresolved input: the fused path where it applies, else the plain one.
void computeFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out);

// The plain frame path, which every faster one must match bit for bit: map the whole frame,
// then write it out.
void computePlainFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out);

// Sample-based input: multirate, driven by the ports' sample hits. Views the work vectors
// itself and does nothing while they are not declared.
void computeSampleOutputs(BlockRecord* record, const OutputSpan& out);
