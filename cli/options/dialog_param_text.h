// The dialog parameters as qfmod writes them: a value's text (a code name or an array
// literal), the default's text and each parameter's help, over the engine's one table of
// names, codes and defaults.
#pragma once

#include <string>
#include <string_view>

#include "host/call_scope.h"

namespace qfcli {

// A code name of the parameter, else an array literal. Throws UsageError naming the option.
qfhost::ArrayPtr parseDialogParamValue(int index, std::string_view text);

// The default as qfmod shows it: the code's name, else the array literal of its values.
std::string defaultText(int index);

// What the parameter is, for --help.
std::string dialogParamHelp(int index);

}  // namespace qfcli
