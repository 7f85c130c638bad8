// qfmod's bash completion, written from the command line itself: the subcommands, the option
// names of each, the code names a code parameter takes, the words other options take (the
// formats) and file names for file options.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qfcli {

// The words the value of an option may be, by option.
using OptionValueWords = std::map<const CLI::Option*, std::vector<std::string>>;

// A bash script defining the completion function and registering it for the application's
// name (`complete -F _qfmod qfmod`). Hidden options (no group) are left out.
std::string bashCompletion(const CLI::App& app, const OptionValueWords& valueWords = {});

}  // namespace qfcli
