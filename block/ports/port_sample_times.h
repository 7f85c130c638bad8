// Sample-time propagation: each proposal sets its own port and derives the other one by the
// rate rule (ports/rate_rule.h).
#pragma once

#include "quarnelflux/block_record.h"

// Compile time, flag 122. Reads N, the scheme and the input port's frameData. Stores the
// proposed period and offset on input port 0 before any test, so a rejected proposal stays
// recorded; then sets the output's period (T, or T / R for sample-based signals) with offset
// 0.0, overwriting any earlier one. Failures, leaving the output untouched: period exactly
// 0.0 "Input signal must be discrete.", offset not exactly 0.0 (NaN included) "Non-zero
// sample time offsets not allowed.", no valid rate (N < 1) the samples-per-symbol message.
// A port index other than 0 names no port: nothing is stored.
void mdlSetInputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime, double offset);

// Compile time, flag 123. As mdlSetInputPortSampleTime with the ports swapped: stores the
// proposal on output port 0, then sets the input's period (T, or N x T doubled for OQPSK for
// sample-based signals) with offset 0.0. A zero period gives "Output signal must be
// discrete."; the offset and rate failures are the input's.
void mdlSetOutputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime,
                                double offset);
