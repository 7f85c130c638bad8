#include <cstdio>

#include "cli/commands.h"
#include "cli/commands/compile_json.h"
#include "engine/model.h"
#include "recording/checked_output.h"

namespace qfcli {

int runCompile(const std::string& modulePath, const ModelOptions& options) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions(params);
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  options.rates.printNotices(signal.frameData);
  qfrecording::writeTo(stdout, "standard output",
                       describeCompiledModel(*model, signal.outputSampleRate).dump() + "\n");
  return 0;
}

}  // namespace qfcli
