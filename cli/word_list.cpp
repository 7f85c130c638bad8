/*
 * Joins words with commas and puts the conjunction before the last; an empty list gives empty
 * text.
 */
#include "cli/word_list.h"

namespace qfcli {

std::string listed(const std::vector<std::string_view>& words, std::string_view conjunction) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 < words.size() ? ", " : " " + std::string(conjunction) + " ";
    text += words[i];
  }
  return text;
}

}  // namespace qfcli
