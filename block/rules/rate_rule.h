// The rate rule between the two ports. Sample-based signals carry one symbol per input
// sample and hold it for R output samples, so the output runs R times faster than the input:
// R = N, or 2N for OQPSK, whose quadrature half-symbol needs two output samples per sample
// of the in-phase part. Frame-based (and still unresolved) signals move a whole frame per
// step and run both ports at one rate.
//
// The sample-time callbacks derive one port's period from the other's with these functions,
// and the parameter check reuses them to see whether new parameters would change the rates
// fixed at compilation.
#pragma once

#include <cstdint>
#include <optional>

#include "quarnelflux/block_record.h"

struct RateRule {
  bool sampleBased;          // the input port's frameData is FRAME_SAMPLE_BASED
  int32_t samplesPerSymbol;  // N; read for sample-based signals only, else 1
  bool doubled;              // OQPSK; read for sample-based signals only

  // R as the output's speed-up over the input; 1 when the rates are equal. In 64 bits so
  // that 2N cannot overflow.
  int64_t factor() const;
  // False when N gives no rate (N < 1: parameters not validated, or changed later).
  bool valid() const;
};

// Reads the mode from the input port's frameData, and N and the scheme from the parameters.
// The record must hold its input port record.
RateRule rateRule(const BlockRecord* record);

// The output period for an input period T: T, or the single division T / R. Nothing when
// the rule has no valid rate. Any T is scaled, negative, infinite and NaN included.
std::optional<double> outputPeriodFromInput(const BlockRecord* record, double inputPeriod);

// The input period for an output period T: T, or N x T doubled for OQPSK. Nothing when the
// rule has no valid rate.
std::optional<double> inputPeriodFromOutput(const BlockRecord* record, double outputPeriod);
