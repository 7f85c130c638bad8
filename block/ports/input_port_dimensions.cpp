// The input port's dimension callback: an input proposal derives or checks the output.
#include <cstdint>
#include <optional>

#include "block/ports/block_ports.h"
#include "block/ports/port_dimensions.h"
#include "block/ports/port_messages.h"
#include "block/ports/port_shape.h"
#include "block/rules/derived.h"
#include "block/rules/frame_lengths.h"
#include "block/rules/validation_messages.h"
#include "quarnelflux/engine_services.h"
#include "quarnelflux/scheme_traits.h"

namespace {

constexpr const char* NOT_1D_OR_2D = "Input must be 1-D or 2-D.";
constexpr const char* SAMPLE_INTEGER_NOT_SCALAR =
    "In sample-based integer input mode, the input must be a scalar.";
constexpr const char* SAMPLE_BIT_WRONG_WIDTH =
    "In sample-based bit input mode, the input must be a vector whose width equals the number "
    "of bits per symbol.";
constexpr const char* FRAME_NOT_COLUMN =
    "In frame-based mode, inputs must be scalars or column vectors.";
constexpr const char* FRAME_BITS_NOT_MULTIPLE =
    "In frame-based bit input mode, the width of the input vector must be an integer multiple "
    "of the number of bits per symbol.";

// What an accepted input proposal asks of the output.
struct OutputShape {
  int32_t length;   // L: the output's first dimension
  bool row;         // a sample-based bit row [1 x b]: the output is [1 x columns]
  int32_t columns;  // cols / b for a row
};

// Sample-based: one symbol in, one output element out.
const char* sampleBasedOutput(const PortRecord& input, const ProposedShape& shape, int32_t b,
                              bool integerInput, OutputShape& out) {
  if (integerInput) {
    if (input.width != 1) return SAMPLE_INTEGER_NOT_SCALAR;
    out = {shape.rows, false, 0};
    return nullptr;
  }
  // With no bits per symbol (a one-point constellation) no width fits, and nothing may be
  // divided by b.
  if (b == 0 || input.width != b) return SAMPLE_BIT_WRONG_WIDTH;
  if (input.numDims == 2 && shape.cols != 1) {
    if (shape.rows != 1) return SAMPLE_BIT_WRONG_WIDTH;
    out = {1, true, shape.cols / b};
    return nullptr;
  }
  out = {shape.rows / b, false, 0};
  return nullptr;
}

// Frame-based: a column of b values per symbol becomes N samples per output period of a
// symbol (two periods for OQPSK).
const char* frameBasedOutput(const BlockRecord* record, const ProposedShape& shape, int32_t b,
                             OutputShape& out) {
  if (shape.cols != 1) return FRAME_NOT_COLUMN;
  if (b == 0 || shape.rows % b != 0) return FRAME_BITS_NOT_MULTIPLE;
  const FrameLengthRule rule{b, samplesPerSymbol(record),
                             schemeTraits(modScheme(record)).periodsPerSymbol() == 2};
  const std::optional<int64_t> length = outputLengthForInput(rule, shape.rows);
  if (!length) return SAMPLES_PER_SYMBOL_VALUE;  // b and the rows have passed: N < 1
  const std::optional<int32_t> width = asPortWidth(*length);
  if (!width) return OUTPUT_TOO_WIDE;
  out = {*width, false, 0};
  return nullptr;
}

void setOutput(BlockRecord* record, int32_t inputNumDims, const OutputShape& shape) {
  if (inputNumDims == 1) {
    setOutputPortVectorDims(record, 0, shape.length);
  } else if (shape.row) {
    setOutputPortMatrixDims(record, 0, 1, shape.columns);
  } else {
    setOutputPortMatrixDims(record, 0, shape.length, 1);
  }
}

bool outputMatches(const PortRecord& output, const OutputShape& shape) {
  if (shape.row) return secondDimension(output) == shape.columns && firstDimension(output) == 1;
  return firstDimension(output) == shape.length;
}

}  // namespace

void mdlSetInputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  if (!namesTheBlocksPort(record, port)) return;
  const int32_t k = bitsPerSymbol(record);
  const int32_t type = inputType(record);
  const int32_t b = type == INPUT_BIT ? k : 1;

  PortDimsEntry recordProposal = record->engineInfo->setInputPortDimensionInfo;
  if (recordProposal != nullptr && recordProposal(record, port, dims) == 0) return;
  const PortRecord& input = record->inputPorts[0];
  if (input.propagateDims == 0 || dims == nullptr) return;

  // An unresolved input counts as frame-based here, unlike in the output's callback: an
  // input proposal is judged by the frame rules until the engine says otherwise.
  const bool frameBased = input.frameData != FRAME_SAMPLE_BASED;
  const std::optional<ProposedShape> shape = readProposal(*dims);
  if ((input.numDims != 1 && input.numDims != 2) || !shape) {
    record->errorStatus = NOT_1D_OR_2D;
    return;
  }

  OutputShape out{};
  const char* failure = frameBased
                            ? frameBasedOutput(record, *shape, b, out)
                            : sampleBasedOutput(input, *shape, b, type == INPUT_INTEGER, out);
  if (failure != nullptr) {
    record->errorStatus = failure;
    return;
  }

  const PortRecord& output = record->outputPorts[0];
  if (output.width == -1) {
    setOutput(record, input.numDims, out);
  } else if (!outputMatches(output, out)) {
    record->errorStatus = WIDTH_PROPAGATION_FAILED;
  }
}
