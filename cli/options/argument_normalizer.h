// Makes every option value literal before CLI11 sees the command line: "--name VALUE"
// becomes "--name=VALUE" for each option that takes a value, so a value that begins with
// '-' (-inf, -0.5, -) is never read as an option, an empty value ('' or --name=) stays the
// empty value instead of taking the next word, and every other word (the ARGs of
// `call`) is passed after "--" as a positional argument. Words that name no subcommand or
// no option of the subcommand are refused here, with the names that would fit.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace qfcli {

// Throws qfengine::UsageError for an unknown subcommand or option.
std::vector<std::string> normalizeArguments(CLI::App& app, const std::vector<std::string>& args);

}  // namespace qfcli
