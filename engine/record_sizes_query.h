// The sizes query an engine makes for its own record: the record's address travels in the
// second right-hand argument as [address; BLOCK_RECORD_VERSION], so that the block fills
// the record's method slots and configures it.
#pragma once

#include "engine/module.h"
#include "quarnelflux/block_record.h"

namespace qfengine {

// Runs the query for `record`, which must be registered with vekRegisterRecord. Throws
// BlockError with the message the block raises; a message the block stores stays in the
// record's errorStatus for the caller to judge.
void querySizesOfRecord(const Module& module, const BlockRecord& record);

}  // namespace qfengine
