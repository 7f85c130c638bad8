// Array literals, the way a person types a host array at the console:
//   ''        empty 0x0          1.5       1x1
//   1,0,-1    1x3 row            1;0;-1    3x1 column        1,2;3,4   2x2, rows by ';'
// Each element is one number read whole as strtod reads it (nan, inf, -0, 1e3, 0x1p3).
#pragma once

#include <string>
#include <string_view>

#include "host/call_scope.h"

namespace qfcli {

// A new real double array holding the literal. Throws qfengine::UsageError naming the text.
qfhost::ArrayPtr parseArrayLiteral(std::string_view text);

// The text of a number that reads back as the same double: %.17g.
std::string numberLiteral(double value);

// One number read whole as strtod reads it; false when the text is anything else.
bool parseNumber(std::string_view text, double& value);

}  // namespace qfcli
