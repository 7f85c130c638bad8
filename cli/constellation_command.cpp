/*
 * Compiles and starts the model, then prints the constellation table it built, one point a line;
 * the table is read between start and finish.
 */
#include <cstdio>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "engine/built_constellation.h"
#include "engine/model.h"

namespace qfcli {

int runConstellation(const std::string& modulePath, const ModelOptions& options) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions(params);
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  options.rates.printNotices(signal.frameData);
  model->start();
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(*model);
  const std::span<const double> values = table.values;
  for (int32_t i = 0; i < table.entries; ++i) {
    if (table.complex) {
      // Complex points are stored as pairs, so point 3 sits at values 6 and 7. Seventeen
      // significant digits let a double be read back exactly.
      printTo(stdout, "standard output", "%.17g %.17g\n", values[2 * i], values[2 * i + 1]);
    } else {
      printTo(stdout, "standard output", "%.17g\n", values[i]);
    }
  }
  model->finish();
  return 0;
}

}  // namespace qfcli
