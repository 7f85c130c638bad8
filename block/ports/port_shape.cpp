/*
 * Reduces dimension lists of varying length to rows and columns, with 1 standing in for an absent
 * second entry.
 */
#include "block/ports/port_shape.h"

std::optional<ProposedShape> readProposal(const DimsInfo& proposal) {
  if (proposal.dims == nullptr || proposal.numDims < 1) return std::nullopt;
  return ProposedShape{proposal.dims[0], proposal.numDims >= 2 ? proposal.dims[1] : 1};
}

int32_t firstDimension(const PortRecord& port) {
  // Without a list the width is returned as it stands, including the -1 of an unset port.
  return port.dims != nullptr && port.numDims >= 1 ? port.dims[0] : port.width;
}

int32_t secondDimension(const PortRecord& port) {
  return port.dims != nullptr && port.numDims >= 2 ? port.dims[1] : 1;
}

std::optional<int32_t> asPortWidth(int64_t length) {
  // Tested before the cast, so 2147483648 gives nothing rather than a negative width.
  if (length > INT32_MAX || length < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(length);
}
