// A direct call: vekFunction on an engine record, the way every engine-side caller makes it.
#pragma once

#include "engine/module.h"
#include "quarnelflux/block_record.h"

namespace qfengine {

// Calls vekFunction with a negative left-hand count, the record as element RECORD_LEFT_HAND
// of the left-hand list and `flag` as right-hand argument FLAG_ARGUMENT, inside a call scope
// of its own. A message the block raises arrives as BlockError; one it stores stays in the
// record's errorStatus.
void directCall(const Module& module, BlockRecord& record, const zyArray* flag);

}  // namespace qfengine
