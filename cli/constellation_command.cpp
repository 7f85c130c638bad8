#include <cstdio>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "engine/errors.h"
#include "engine/model.h"

namespace qfcli {

int runConstellation(const std::string& modulePath, const ModelOptions& options) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions();
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  model->start();
  // The constellation table is work vector 0.
  if (model->workVectors().empty() || model->workVectors()[0].dataTypeId != TYPE_DOUBLE) {
    throw qfengine::BlockError("The block declared no constellation work vector of doubles.");
  }
  const WorkVectorRecord& table = model->workVectors()[0];
  const auto* values = static_cast<const double*>(table.data);
  for (int32_t i = 0; i < table.width; ++i) {
    if (table.complex != 0) {
      printTo(stdout, "standard output", "%.17g %.17g\n", values[2 * i], values[2 * i + 1]);
    } else {
      printTo(stdout, "standard output", "%.17g\n", values[i]);
    }
  }
  model->finish();
  return 0;
}

}  // namespace qfcli
