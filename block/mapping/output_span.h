// The output port's buffer as complex elements (interleaved re, im), as the fused mapping path
// and the output paths write it.
#pragma once

#include <cstdint>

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
