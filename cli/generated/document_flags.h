// Hidden flags that print qfmod's manual page, its bash completion script or the GNU Radio
// Companion description of the Python block, for the build to generate them from the command
// line and the tables they describe. They are not options of the command line itself, so
// that --help, its layout and the option suggestions stay as they are.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace qfcli {

// When the words are exactly `--print-man-page`, `--print-bash-completion` or
// `--print-grc-block`, prints that text on standard output and returns true; else false.
// Throws as writeTo (recording/checked_output.h) when standard output cannot take the text.
bool printRequestedDocument(const CommandLine& line, const std::vector<std::string>& words);

}  // namespace qfcli
