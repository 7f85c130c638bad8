// Runs the sizes query the way the console does and keeps what came back: the 38 entries,
// or the raised message.
#pragma once

#include <string>
#include <vector>

#include "block/framework/sizes_query.h"
#include "host/call_scope.h"

namespace qftest {

struct QueryOutcome {
  std::vector<double> sizes;  // empty when the query raised
  std::string raised;         // empty when it returned
};

inline QueryOutcome runQuery(int nlhs, const std::vector<const zyArray*>& rhs) {
  qfhost::CallScope scope;
  zyArray* lhs[2] = {nullptr, nullptr};
  QueryOutcome outcome;
  try {
    sizesQuery(nlhs, lhs, static_cast<int>(rhs.size()), const_cast<const zyArray**>(rhs.data()));
  } catch (const qfhost::RaisedError& raised) {
    outcome.raised = raised.what();
    return outcome;
  }
  if (lhs[0] != nullptr) {
    const double* data = zyGetPr(lhs[0]);
    outcome.sizes.assign(data, data + zyGetNumberOfElements(lhs[0]));
  }
  return outcome;
}

// Arrays that live for a test, handed to the query as its right-hand list.
class Arguments {
 public:
  const zyArray* add(qfhost::ArrayPtr array) {
    arrays_.push_back(std::move(array));
    return arrays_.back().get();
  }
  const zyArray* empty() { return add(qfhost::makeDoubleArray(0, 0, nullptr)); }
  const zyArray* scalar(double value) { return add(qfhost::makeScalar(value)); }
  const zyArray* column(std::vector<double> values) {
    return add(qfhost::makeDoubleArray(values.size(), 1, values.data()));
  }

  // '' '' '' flag, then any dialog parameters.
  std::vector<const zyArray*> query(const zyArray* flag, const zyArray* second = nullptr) {
    return {empty(), second != nullptr ? second : empty(), empty(), flag};
  }

 private:
  std::vector<qfhost::ArrayPtr> arrays_;
};

inline const std::string PREFIX = "VEK level2 S-function \"quarnelflux\"";

}  // namespace qftest
