// The length rule between the two ports of frame-based signals: a column of b input values
// per symbol becomes N output samples per symbol, 2N when doubled (OQPSK, whose quadrature
// half-symbol needs two output samples per sample of the in-phase part). The dimension
// callbacks derive one port's length from the other's with these functions, and the
// parameter check reuses them to see whether new parameters would derive other widths.
#pragma once

#include <cstdint>
#include <optional>

struct FrameLengthRule {
  int32_t valuesPerSymbol;   // b: k for bit input, else 1
  int32_t samplesPerSymbol;  // N
  bool doubled;              // OQPSK
};

// The output length for an input column of `rows`: (rows / b) x N, doubled for OQPSK.
// Nothing when b is 0, rows is no multiple of b, or N < 1. In 64 bits: it may not fit a port.
std::optional<int64_t> outputLengthForInput(const FrameLengthRule& rule, int64_t rows);

// The input length for an output column of `rows`: (rows / N) x b, halved and truncated for
// OQPSK. Nothing when N < 1 or rows is no multiple of N (of N, not 2N, even for OQPSK).
std::optional<int64_t> inputLengthForOutput(const FrameLengthRule& rule, int64_t rows);
