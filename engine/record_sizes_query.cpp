#include "engine/record_sizes_query.h"

#include "host/call_scope.h"
#include "quarnelflux/engine_services.h"

namespace qfengine {

void querySizesOfRecord(const Module& module, const BlockRecord& record) {
  qfhost::CallScope scope;
  qfhost::ArrayPtr empty = qfhost::makeDoubleArray(0, 0, nullptr);
  const double carrier[2] = {vekRecordAddress(&record), static_cast<double>(BLOCK_RECORD_VERSION)};
  qfhost::ArrayPtr address = qfhost::makeDoubleArray(2, 1, carrier);
  qfhost::ArrayPtr flag = qfhost::makeScalar(0.0);
  const zyArray* rhs[4] = {empty.get(), address.get(), empty.get(), flag.get()};
  zyArray* lhs[1] = {nullptr};
  module.call(1, lhs, 4, rhs);
}

}  // namespace qfengine
