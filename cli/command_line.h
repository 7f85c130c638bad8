// qfmod's command line: the table of subcommands, their options with defaults, help texts
// and examples, and where the values land.
#pragma once

#include <span>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/generated/bash_completion.h"

namespace qfcli {

struct CommandLine;

// One subcommand of qfmod: the name it is called by, the line --help and the man page give
// it, how it adds its options to its own CLI::App and how it runs once parsed.
struct Subcommand {
  const char* name;
  const char* summary;
  void (CommandLine::*addOptions)(CLI::App& command);
  int (*run)(const CommandLine& line);
};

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
  ReceiveCommand receive;
  ChannelCommand channel;
  BerCommand ber;
  // The words the value of an option may be, for the completion to offer.
  OptionValueWords valueWords;

  // Every subcommand, one row each, in the order they are added to app: --help, the man page
  // and the completion list them from app in that order.
  static std::span<const Subcommand> subcommands();
  // The row of the subcommand that app parsed; after a successful parse there is one.
  const Subcommand& parsedSubcommand() const;

 private:
  void addCall(CLI::App& command);
  void addCompile(CLI::App& command);
  void addConstellation(CLI::App& command);
  void addModulate(CLI::App& command);
  void addPlot(CLI::App& command);
  void addDemodulate(CLI::App& command);
  void addReceive(CLI::App& command);
  void addChannel(CLI::App& command);
  void addBer(CLI::App& command);
};

// The names of the subcommands, in the order they were added, as a sentence lists them:
// "call, compile, constellation, modulate, plot, demodulate, receive, channel or ber".
std::string subcommandNames(const CLI::App& app);

}  // namespace qfcli
