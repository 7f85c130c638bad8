// A number as a message shows it: the shortest text that reads back as the same double.
#pragma once

#include <string>

namespace qfengine {

// 1e+200 rather than 1.0000000000000001e+200, 0.35 rather than 0.34999999999999998; "nan",
// "inf" and "-inf" for the values that are not finite.
std::string numberText(double value);

}  // namespace qfengine
