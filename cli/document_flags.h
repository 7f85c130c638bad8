// Hidden flags that print qfmod's manual page or its bash completion script, for the build to
// generate both from the command line they describe. They are not options of the command
// line itself, so that --help, its layout and the option suggestions stay as they are.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace qfcli {

// When the words are exactly `--print-man-page` or `--print-bash-completion`, prints that
// text of the command line on standard output and returns true; else false. Throws as writeTo
// (cli/checked_output.h) when standard output cannot take the text.
bool printRequestedDocument(const CommandLine& line, const std::vector<std::string>& words);

}  // namespace qfcli
