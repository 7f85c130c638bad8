// qfmod: drives the quarnelflux block module from the command line.
//
// Exit status: 0 success, 1 usage error (one line on stderr), 2 block error (the block's
// message alone as the last line of stderr), 3 internal error.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/argument_normalizer.h"
#include "cli/commands.h"
#include "engine/errors.h"
#include "engine/module.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BLOCK_ERROR = 2;
constexpr int EXIT_INTERNAL = 3;

int usageError(const std::string& message) {
  std::fprintf(stderr, "qfmod: %s\n", message.c_str());
  return EXIT_USAGE;
}

int run(int argc, char** argv) {
  CLI::App app(
      "qfmod: compile and run the quarnelflux baseband modulator block.\n"
      "Exit status: 0 success, 1 usage error, 2 block error (its message is the last "
      "line of stderr).",
      "qfmod");
  app.set_version_flag("--version", "qfmod " QF_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  std::string modulePath = qfengine::defaultModulePath();
  app.add_option("--module", modulePath, "block module to load")
      ->type_name("PATH")
      ->default_str("../lib/quarnelflux.so beside the executable");

  qfcli::CallCommand call;
  CLI::App* callApp = app.add_subcommand(
      "call", "call the block's entry as at the host console; prints the 38 sizes entries");
  callApp->add_option("--nlhs", call.nlhs, "left-hand count")->type_name("N")->default_str("1");
  callApp->add_option("ARG", call.args,
                      "right-hand arguments as array literals: '' empty, 1.5, 1,0,-1 row, "
                      "1;0;-1 column, 1,2;3,4 matrix; taken literally even when they begin "
                      "with '-'");

  qfcli::ModelOptions compileOptions;
  CLI::App* compileApp =
      app.add_subcommand("compile", "compile a model and print its ports and work vectors as JSON");
  compileOptions.addTo(*compileApp);

  qfcli::ModelOptions constellationOptions;
  CLI::App* constellationApp =
      app.add_subcommand("constellation",
                         "print the constellation table after the initial conditions: 're im' "
                         "or 're' per line");
  constellationOptions.addTo(*constellationApp);

  qfcli::ModelOptions modulateOptions;
  qfcli::ModulateCommand modulate;
  CLI::App* modulateApp =
      app.add_subcommand("modulate", "modulate an input file of bits or integers");
  modulateOptions.addTo(*modulateApp);
  modulateApp
      ->add_option("--input", modulate.input,
                   "input values (white space or commas between numbers), - for stdin")
      ->type_name("FILE")
      ->required();
  modulateApp->add_option("--output", modulate.output, "output file; default: standard output")
      ->type_name("FILE");
  modulateApp
      ->add_option("--format", modulate.format,
                   "text ('re im' per line, %.17g), cf64 or cf32 (interleaved little-endian "
                   "I/Q)")
      ->type_name("FORMAT")
      ->default_str("text");
  modulateApp
      ->add_option("--tune", modulate.tunes,
                   "STEP:NAME=VALUE: set a dialog parameter (NAME without dashes, "
                   "NAME= for the empty array) before base step STEP, counted from 0; "
                   "repeatable, applied in order; default: none")
      ->type_name("STEP:NAME=VALUE");

  for (CLI::App* sub : {callApp, compileApp, constellationApp, modulateApp}) {
    sub->footer(
        "--module PATH, before or after the subcommand: the block module to load "
        "(default ../lib/quarnelflux.so beside the executable).");
  }

  std::vector<std::string> words(argv + 1, argv + argc);
  std::vector<std::string> normalized = qfcli::normalizeArguments(app, words);
  std::vector<const char*> arguments{argv[0]};
  for (const std::string& word : normalized) arguments.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }

  if (callApp->parsed()) return qfcli::runCall(modulePath, call);
  if (compileApp->parsed()) return qfcli::runCompile(modulePath, compileOptions);
  if (constellationApp->parsed()) return qfcli::runConstellation(modulePath, constellationOptions);
  return qfcli::runModulate(modulePath, modulateOptions, modulate);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const qfengine::BlockError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_BLOCK_ERROR;
  } catch (const qfengine::UsageError& error) {
    return usageError(error.what());
  } catch (const qfengine::ModuleError& error) {
    return usageError(error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qfmod: internal error: %s\n", error.what());
    return EXIT_INTERNAL;
  }
}
