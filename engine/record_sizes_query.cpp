/*
 * Builds the argument arrays for a sizes query and calls the module once; what the block sets up
 * is found in the record itself afterwards.
 */
#include "engine/record_sizes_query.h"

#include "host/call_scope.h"
#include "quarnelflux/call_arguments.h"
#include "quarnelflux/call_flags.h"
#include "quarnelflux/engine_services.h"

namespace qfengine {

void querySizesOfRecord(const Module& module, const BlockRecord& record) {
  qfhost::CallScope scope;
  qfhost::ArrayPtr empty = qfhost::makeDoubleArray(0, 0, nullptr);
  const double where[2] = {vekRecordAddress(&record), static_cast<double>(BLOCK_RECORD_VERSION)};
  qfhost::ArrayPtr address = qfhost::makeDoubleArray(2, 1, where);
  qfhost::ArrayPtr flag = qfhost::makeScalar(CALL_SIZES_QUERY);
  // These are borrowed pointers, so the array owners above must live until the call returns.
  const zyArray* rhs[MIN_QUERY_ARGUMENTS] = {};
  rhs[0] = rhs[2] = empty.get();
  rhs[RECORD_ARGUMENT] = address.get();
  rhs[FLAG_ARGUMENT] = flag.get();
  zyArray* lhs[1] = {nullptr};
  module.call(1, lhs, MIN_QUERY_ARGUMENTS, rhs);
}

}  // namespace qfengine
