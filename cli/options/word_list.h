// Words listed in a message or a help text: "a", "a or b", "a, b or c".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qfcli {

// The words joined by ", ", the last two by " CONJUNCTION " ("or", "and").
std::string wordList(const std::vector<std::string>& words, std::string_view conjunction);

}  // namespace qfcli
