// qfmod: drives the quarnelflux block module from the command line.
//
// Exit status: 0 success, 1 usage error (one line on stderr, a failed write included), 2
// block or engine error (the message alone as the last line of stderr), 3 internal error. A
// reader that closes the output pipe early ends the run quietly, with status 0. A run
// stopped by SIGINT, SIGTERM or SIGHUP ends by that signal once its output is flushed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/generated/document_flags.h"
#include "cli/interruption.h"
#include "cli/options/argument_normalizer.h"
#include "cli/options/printable_text.h"
#include "engine/errors.h"
#include "recording/checked_output.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_BLOCK_ERROR = 2;
constexpr int EXIT_INTERNAL = 3;

bool standardOutputClosed = false;

int usageError(const std::string& message) {
  if (!standardOutputClosed) std::fflush(stdout);
  std::fprintf(stderr, "qfmod: %s\n", qfcli::escapeControlCharacters(message).c_str());
  return EXIT_USAGE;
}

// What stdout still holds must reach it: a full disk is a failure, not a success.
void closeStandardOutput() {
  qfrecording::flushOutput(stdout, "standard output");
  standardOutputClosed = true;
  if (std::fclose(stdout) != 0) qfengine::throwWriteError("standard output", errno);
}

// Help and version text go to standard output through std::cout, which flushes as it
// goes: the error of a write that failed is the one to report.
int printed(const CLI::App& app, const CLI::Error& request) {
  errno = 0;
  const int status = app.exit(request);
  std::cout.flush();
  if (std::cout.fail() || std::ferror(stdout) != 0) {
    qfengine::throwWriteError("standard output", errno != 0 ? errno : EIO);
  }
  return status;
}

bool anySubcommandParsed(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->parsed()) return true;
  }
  return false;
}

int run(int argc, char** argv) {
  qfcli::CommandLine line;
  CLI::App& app = line.app;
  std::vector<std::string> words(argv + 1, argv + argc);
  if (qfcli::printRequestedDocument(line, words)) return 0;
  std::vector<std::string> normalized = qfcli::normalizeArguments(app, words);
  std::vector<const char*> arguments{argv[0]};
  for (const std::string& word : normalized) arguments.push_back(word.c_str());
  try {
    app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::CallForHelp& e) {
    return printed(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return printed(app, e);
  } catch (const CLI::CallForVersion& e) {
    return printed(app, e);
  } catch (const CLI::RequiredError& e) {
    if (!anySubcommandParsed(app)) {
      return usageError("give a subcommand: " + qfcli::subcommandNames(app) +
                        " (qfmod --help describes them)");
    }
    return usageError(e.what());
  } catch (const CLI::ParseError& e) {
    return usageError(e.what());
  }

  return line.parsedSubcommand().run(line);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output pipe shows up as EPIPE on the write, which ends the run quietly,
  // rather than as a signal that kills the process part-way through a write.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const int status = run(argc, argv);
    if (status == 0) closeStandardOutput();
    return status;
  } catch (const qfcli::Interrupted& stop) {
    std::fflush(stdout);
    qfcli::raiseWithDefaultAction(stop.signal());
    return 128 + stop.signal();
  } catch (const qfengine::BlockError& error) {
    // The module's own text: the block's messages print exactly, another module's controls
    // cannot break the line or drive the terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", qfcli::escapeControlCharacters(error.what()).c_str());
    return EXIT_BLOCK_ERROR;
  } catch (const qfengine::OutputClosed&) {
    return 0;
  } catch (const qfengine::UsageError& error) {
    return usageError(error.what());
  } catch (const qfengine::ModuleFileError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", qfcli::escapeControlCharacters(error.what()).c_str());
    return EXIT_BLOCK_ERROR;
  } catch (const qfengine::ModuleError& error) {
    return usageError(error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qfmod: internal error: %s\n",
                 qfcli::escapeControlCharacters(error.what()).c_str());
    return EXIT_INTERNAL;
  } catch (...) {
    std::fprintf(stderr, "qfmod: internal error: an exception of an unknown type\n");
    return EXIT_INTERNAL;
  }
}
