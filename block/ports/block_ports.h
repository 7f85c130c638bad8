// The block has exactly one input and one output port, index 0 each.
#pragma once

#include <cstdint>

#include "quarnelflux/block_record.h"

// True when the index names the block's port of its kind and the engine holds both port
// records. Any other index would reach past the engine's one-entry port arrays, so the port
// callbacks ignore it: they record nothing and store no message.
inline bool namesTheBlocksPort(const BlockRecord* record, int32_t port) {
  return port == 0 && record->inputPorts != nullptr && record->outputPorts != nullptr;
}
