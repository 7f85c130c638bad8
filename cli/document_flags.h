// Hidden top-level flags that print qfmod's manual page or its bash completion script, for
// the build to generate both from the command line they describe.
#pragma once

#include <CLI/CLI.hpp>

namespace qfcli {

// --print-man-page and --print-bash-completion: each prints its text on standard output and
// ends the parse with CLI::Success. Call once every subcommand and option is added.
void addDocumentFlags(CLI::App& app);

}  // namespace qfcli
