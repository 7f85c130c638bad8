/*
 * Answers a command line that consists of a single document flag by generating the text it names
 * and printing it. The result tells the caller whether the request was handled; with other words
 * nothing is generated or printed.
 */
#include "cli/generated/document_flags.h"

#include <cstdio>

#include "cli/generated/bash_completion.h"
#include "cli/generated/grc_block.h"
#include "cli/generated/man_page.h"
#include "recording/checked_output.h"

namespace qfcli {

bool printRequestedDocument(const CommandLine& line, const std::vector<std::string>& words) {
  if (words.size() != 1) return false;
  std::string text;
  if (words[0] == "--print-man-page") {
    text = manPage(line.app, "qfmod " QF_VERSION);
  } else if (words[0] == "--print-bash-completion") {
    text = bashCompletion(line.app, line.valueWords);
  } else if (words[0] == "--print-grc-block") {
    text = grcBlockDescription();
  } else {
    return false;
  }
  qfrecording::writeTo(stdout, "standard output", text);
  return true;
}

}  // namespace qfcli
