// Text from the user made safe to echo on one line of a terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace qfcli {

// Control characters written as escapes: \n, \r, \t, else \xHH for each byte (C0 controls,
// DEL, the C1 controls U+0080 to U+009F and every byte that is not part of valid UTF-8);
// every other character, valid UTF-8 included, as it is.
std::string escapeControlCharacters(std::string_view text);

}  // namespace qfcli
