// The subcommands of qfmod. Each returns the exit status on success and throws
// qfengine::UsageError, ModuleError or BlockError otherwise (see main.cpp).
#pragma once

#include <string>
#include <vector>

#include "cli/input_options.h"
#include "cli/model_options.h"
#include "cli/progress.h"
#include "engine/sample_formats.h"

namespace qfcli {

struct CallCommand {
  int nlhs = 1;
  std::vector<std::string> args;
};

struct ModulateCommand {
  ModelOptions model;
  InputOptions input;
  std::string output;
  std::string format = std::string(qfengine::defaultSampleFormat().name);
  std::string scale;
  std::vector<std::string> tunes;
  CLI::Option* outputOption = nullptr;
  CLI::Option* formatOption = nullptr;
  CLI::Option* scaleOption = nullptr;
  CLI::Option* sigmfOption = nullptr;
  CLI::Option* progressOption = nullptr;
  CLI::Option* quietOption = nullptr;

  ProgressMode progressMode() const;
};

struct ConstellationCommand {
  ModelOptions model;
  bool labels = false;  // each entry's bit label after its value
};

struct PlotCommand {
  ModelOptions model;
  InputOptions input;
  std::string svg;
  std::string symbols = "16";
};

// call ARG...: the console call; prints the 38 entries of the sizes vector.
int runCall(const std::string& modulePath, const CallCommand& command);
// compile: one JSON object describing the compiled ports and work vectors.
int runCompile(const std::string& modulePath, const ModelOptions& model);
// constellation: the constellation work vector after the initial conditions, with --labels
// each entry's bit label.
int runConstellation(const std::string& modulePath, const ConstellationCommand& command);
// modulate: a whole run from an input to an output stream, frame by frame.
int runModulate(const std::string& modulePath, const ModulateCommand& command);
// plot: one SVG picture of the constellation and the first symbols' I and Q traces.
int runPlot(const std::string& modulePath, const PlotCommand& command);

}  // namespace qfcli
