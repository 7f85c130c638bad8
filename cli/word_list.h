// Words joined as a sentence lists them: "a", "a or b", "a, b or c" (or with "and").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qfcli {

std::string listed(const std::vector<std::string_view>& words, std::string_view conjunction = "or");

}  // namespace qfcli
