// qfmod's command line: the subcommands, their options with defaults, help texts and
// examples, and where the values land.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/generated/bash_completion.h"

namespace qfcli {

struct CommandLine {
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App app;
  std::string modulePath;
  CallCommand call;
  ModelOptions compile;
  ConstellationCommand constellation;
  ModulateCommand modulate;
  PlotCommand plot;
  DemodulateCommand demodulate;
  ChannelCommand channel;
  BerCommand ber;
  CLI::App* callApp = nullptr;
  CLI::App* compileApp = nullptr;
  CLI::App* constellationApp = nullptr;
  CLI::App* modulateApp = nullptr;
  CLI::App* plotApp = nullptr;
  CLI::App* demodulateApp = nullptr;
  CLI::App* channelApp = nullptr;
  CLI::App* berApp = nullptr;
  // The words the value of an option may be, for the completion to offer.
  OptionValueWords valueWords;
};

// The names of the subcommands, in the order they were added, as a sentence lists them:
// "call, compile, constellation, modulate, plot, demodulate, channel or ber".
std::string subcommandNames(const CLI::App& app);

}  // namespace qfcli
