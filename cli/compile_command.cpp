/*
 * Compiles the module's model with the command's parameters and signal options and prints its
 * description as one line of JSON, without starting the model here.
 */
#include <cstdio>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/compile_json.h"
#include "engine/model.h"

namespace qfcli {

int runCompile(const std::string& modulePath, const ModelOptions& options) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions();
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  writeTo(stdout, "standard output", describeCompiledModel(*model).dump() + "\n");
  return 0;
}

}  // namespace qfcli
