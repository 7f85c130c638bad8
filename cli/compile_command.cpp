#include <cstdio>

#include "cli/commands.h"
#include "cli/compile_json.h"
#include "engine/model.h"

namespace qfcli {

int runCompile(const std::string& modulePath, const ModelOptions& options) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions();
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  std::printf("%s\n", describeCompiledModel(*model).dump().c_str());
  return 0;
}

}  // namespace qfcli
