/*
 * Joins words into a phrase by writing the separator before each word except the first; no words
 * give an empty string.
 */
#include "cli/options/word_list.h"

namespace qfcli {

std::string wordList(const std::vector<std::string>& words, std::string_view conjunction) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    // A single word gets no conjunction.
    if (i + 1 == words.size() && i > 0) {
      list.append(" ").append(conjunction).append(" ");
    } else if (i > 0) {
      list.append(", ");
    }
    list.append(words[i]);
  }
  return list;
}

}  // namespace qfcli
