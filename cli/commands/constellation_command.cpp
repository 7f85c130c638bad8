#include <cstdio>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "engine/bit_labels.h"
#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/symbol_alphabet.h"
#include "recording/checked_output.h"

namespace qfcli {

int runConstellation(const std::string& modulePath, const ConstellationCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  if (command.labels && !alphabet.bitInput) {
    throw qfengine::UsageError(
        "--labels: integer input selects each entry by its index; bit labels need "
        "--input-type bit");
  }
  qfengine::SignalOptions signal = command.model.signalOptions(params);
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  command.model.rates.printNotices(signal.frameData);
  model->start();
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(*model);
  const std::span<const double> values = table.values;
  for (int32_t i = 0; i < table.entries; ++i) {
    std::string label;
    if (command.labels) {
      const std::optional<uint64_t> bits = qfengine::bitLabel(alphabet, static_cast<uint64_t>(i));
      label = " " + (bits ? qfengine::bitString(*bits, alphabet.bits) : std::string("-"));
    }
    if (table.complex) {
      qfrecording::printTo(stdout, "standard output", "%.17g %.17g%s\n",
                           values[2 * static_cast<size_t>(i)],
                           values[2 * static_cast<size_t>(i) + 1], label.c_str());
    } else {
      qfrecording::printTo(stdout, "standard output", "%.17g%s\n", values[i], label.c_str());
    }
  }
  model->finish();
  return 0;
}

}  // namespace qfcli
