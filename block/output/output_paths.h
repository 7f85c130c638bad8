// The two paths of the output callback and the output buffer they share.
#pragma once

#include "block/mapping/output_span.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/block_record.h"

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
