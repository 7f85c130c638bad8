#include "cli/document_flags.h"

#include <cstdio>
#include <string>

#include "cli/bash_completion.h"
#include "cli/man_page.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

[[noreturn]] void print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw qfengine::UsageError("cannot write to standard output");
  }
  throw CLI::Success();
}

}  // namespace

void addDocumentFlags(CLI::App& app) {
  // No group: left out of --help, the manual page and the completion.
  app.add_flag_callback("--print-man-page", [&app] { print(manPage(app, "qfmod " QF_VERSION)); })
      ->group("");
  app.add_flag_callback("--print-bash-completion", [&app] { print(bashCompletion(app)); })
      ->group("");
}

}  // namespace qfcli
