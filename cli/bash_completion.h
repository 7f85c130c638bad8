// qfmod's bash completion, written from the command line itself: the subcommands, the option
// names of each, the code names a code parameter takes and file names for file options.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qfcli {

// A bash script defining the completion function and registering it for the application's
// name (`complete -F _qfmod qfmod`). Hidden options (no group) are left out.
std::string bashCompletion(const CLI::App& app);

}  // namespace qfcli
