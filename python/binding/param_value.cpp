#include "python/binding/param_value.h"

namespace qfpython {

ParamValue ParamValue::of(const zyArray* array) {
  ParamValue value;
  value.rows = zyGetM(array);
  value.columns = zyGetN(array);
  const double* data = zyGetPr(array);
  if (data != nullptr) value.data.assign(data, data + zyGetNumberOfElements(array));
  return value;
}

qfhost::ArrayPtr ParamValue::toArray() const {
  // A value whose data does not fill its shape would be read past its end.
  const bool filled = data.size() == rows * columns;
  return qfhost::makeDoubleArray(filled ? rows : 0, filled ? columns : 0, data.data());
}

}  // namespace qfpython
