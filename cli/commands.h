// The four subcommands of qfmod. Each returns the exit status on success and throws
// qfengine::UsageError, ModuleError or BlockError otherwise (see main.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli/model_options.h"

namespace qfcli {

struct CallCommand {
  int nlhs = 1;
  std::vector<std::string> args;
};

struct ModulateCommand {
  std::string input;
  std::string output;
  std::string format = "text";
  std::vector<std::string> tunes;
};

// call ARG...: the console call; prints the 38 entries of the sizes vector.
int runCall(const std::string& modulePath, const CallCommand& command);
// compile: one JSON object describing the compiled ports and work vectors.
int runCompile(const std::string& modulePath, const ModelOptions& model);
// constellation: the constellation work vector after the initial conditions.
int runConstellation(const std::string& modulePath, const ModelOptions& model);
// modulate: a whole run from an input file to an output stream.
int runModulate(const std::string& modulePath, const ModelOptions& model,
                const ModulateCommand& command);

}  // namespace qfcli
