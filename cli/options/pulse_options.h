// The pulse options shared by the subcommands that make samples (modulate, plot): --pulse
// and the parameters of its shape, with one default each (the same in every interface).
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "engine/dialog_param_rows.h"
#include "shaping/shaped_model.h"

namespace qfcli {

struct PulseOptions {
  std::string pulse = "rect";
  std::string rolloff;
  std::string bt;
  std::string span;
  CLI::Option* pulseOption = nullptr;
  CLI::Option* rolloffOption = nullptr;
  CLI::Option* btOption = nullptr;
  CLI::Option* spanOption = nullptr;

  // Registers the options on the subcommand, in the group "Pulse".
  void addTo(CLI::App& command);
  // What the options describe. Throws qfengine::UsageError for a value that cannot be read,
  // is out of its range, or belongs to another shape.
  qfshaping::Pulse read() const;
  // The shaping stage for these options on the model's parameters, which then hold the
  // block's own samples a symbol (see qfshaping::shapeModel); none for the rectangular
  // pulse. Throws UsageError.
  std::optional<qfshaping::Shaping> shape(qfengine::DialogParams& params) const;
};

// --pulse's names: "rect, rrc, rc or gaussian".
std::string pulseNameList();

}  // namespace qfcli
