// modulate's --tune STEP:NAME=VALUE: a model parameter set before base step STEP.
#pragma once

#include <string>

#include "engine/run.h"

namespace qfcli {

// NAME is a parameter's option name without its dashes, VALUE what the option takes.
// Throws UsageError naming the text.
qfengine::Tune parseTune(const std::string& text);

}  // namespace qfcli
