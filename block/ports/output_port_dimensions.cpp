// The output port's dimension callback: an output proposal derives or checks the input.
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

constexpr const char* NOT_1D_OR_2D = "Outputs must be 1-D or 2-D.";
constexpr const char* FRAME_NOT_COLUMN =
    "In frame-based mode, outputs must be scalars or column vectors.";
constexpr const char* FRAME_NOT_MULTIPLE =
    "The output length must be a multiple of the number of samples per symbol.";
constexpr const char* SAMPLE_NOT_SCALAR = "In sample-based mode, the output must be a scalar.";

// Frame-based: N samples per symbol come from b input values per symbol.
const char* frameBasedInputLength(const BlockRecord* record, const ProposedShape& shape, int32_t b,
                                  int32_t& length) {
  if (shape.cols != 1) return FRAME_NOT_COLUMN;
  const FrameLengthRule rule{b, samplesPerSymbol(record),
                             schemeTraits(modScheme(record)).periodsPerSymbol() == 2};
  if (rule.samplesPerSymbol < 1) return SAMPLES_PER_SYMBOL_VALUE;
  const std::optional<int64_t> inputLength = inputLengthForOutput(rule, shape.rows);
  if (!inputLength) return FRAME_NOT_MULTIPLE;
  const std::optional<int32_t> width = asPortWidth(*inputLength);
  if (!width) return INPUT_TOO_WIDE;
  length = *width;
  return nullptr;
}

}  // namespace

void mdlSetOutputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims) {
  if (!namesTheBlocksPort(record, port)) return;
  const int32_t k = bitsPerSymbol(record);
  const bool bitInput = inputType(record) == INPUT_BIT;
  const int32_t b = bitInput ? k : 1;

  PortDimsEntry recordProposal = record->engineInfo->setOutputPortDimensionInfo;
  if (recordProposal != nullptr && recordProposal(record, port, dims) == 0) return;
  const PortRecord& output = record->outputPorts[0];
  if (output.propagateDims == 0 || dims == nullptr) return;

  // An unresolved input counts as sample-based here, unlike in the input's callback: only a
  // settled frame-based input lets an output proposal be a whole frame.
  const PortRecord& input = record->inputPorts[0];
  const bool frameBased = input.frameData == FRAME_BASED;
  const std::optional<ProposedShape> shape = readProposal(*dims);
  if ((output.numDims != 1 && output.numDims != 2) || !shape) {
    record->errorStatus = NOT_1D_OR_2D;
    return;
  }

  int32_t length = 0;
  if (frameBased) {
    if (const char* failure = frameBasedInputLength(record, *shape, b, length)) {
      record->errorStatus = failure;
      return;
    }
  } else {
    if (output.width != 1) {
      record->errorStatus = SAMPLE_NOT_SCALAR;
      return;
    }
    length = bitInput ? k : shape->rows;  // rows x b, with b = 1 for integers
  }

  // A two-dimensional sample-based bit output asks for a one-dimensional input of
  // rows x k bits, and an existing input is not compared with it.
  const bool bitVectorForMatrix = !frameBased && bitInput && output.numDims == 2;
  if (input.width == -1) {
    if (output.numDims == 1) {
      setInputPortVectorDims(record, 0, length);
    } else if (!bitVectorForMatrix) {
      setInputPortMatrixDims(record, 0, length, 1);
    } else if (const std::optional<int32_t> bits =
                   asPortWidth(static_cast<int64_t>(shape->rows) * k)) {
      setInputPortVectorDims(record, 0, *bits);
    } else {
      record->errorStatus = INPUT_TOO_WIDE;
    }
    return;
  }
  if (!bitVectorForMatrix && firstDimension(input) != length)
    record->errorStatus = WIDTH_PROPAGATION_FAILED;
}
