// qfmod's manual page, written from the same command line that --help describes, so that
// the two never drift apart.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace qfcli {

// The page in roff (man(7)): name, synopsis, description, the top-level options, then each
// subcommand with its options by group and its examples. Hidden options (no group) are left out.
std::string manPage(const CLI::App& app, const std::string& version);

}  // namespace qfcli
