// A copy of a model's dialog parameters, so that each block of a measurement can compile a
// model of its own from the same values.
#pragma once

#include "engine/dialog_param_rows.h"

namespace qflink {

qfengine::DialogParams copyParams(const qfengine::DialogParams& params);

}  // namespace qflink
