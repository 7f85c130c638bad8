// Text from the user made safe to echo on one line of a terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace qfcli {

// Control characters written as escapes: \n, \r, \t, else \xHH (DEL included); every other
// byte, UTF-8 included, as it is.
std::string escapeControlCharacters(std::string_view text);

}  // namespace qfcli
