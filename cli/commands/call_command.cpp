/*
 * Parses the argument texts into arrays, passes them to the module's console call and prints the
 * resulting numbers, one a line.
 */
#include <cstdio>

#include "cli/commands.h"
#include "cli/options/array_literal.h"
#include "engine/console_call.h"
#include "engine/errors.h"
#include "recording/checked_output.h"

namespace qfcli {

int runCall(const std::string& modulePath, const CallCommand& command) {
  if (command.nlhs < 0) throw qfengine::UsageError("--nlhs: the left-hand count must be 0 or more");
  std::vector<qfhost::ArrayPtr> arrays;
  for (size_t i = 0; i < command.args.size(); ++i) {
    try {
      arrays.push_back(parseArrayLiteral(command.args[i]));
    } catch (const qfengine::UsageError& error) {
      // Counted from 1: a bad args[0] is reported as "ARG 1".
      throw qfengine::UsageError("ARG " + std::to_string(i + 1) + ": " + error.what());
    }
  }
  // Borrowed pointers: arrays must outlive the call.
  std::vector<const zyArray*> rhs;
  rhs.reserve(arrays.size());
  for (const qfhost::ArrayPtr& array : arrays) rhs.push_back(array.get());
  // Loaded last, so a malformed argument is reported before any module error.
  auto module = qfengine::Module::load(modulePath);
  for (double value : qfengine::consoleCall(*module, command.nlhs, rhs)) {
    // 17 significant digits let a double be read back exactly.
    qfrecording::printTo(stdout, "standard output", "%.17g\n", value);
  }
  return 0;
}

}  // namespace qfcli
