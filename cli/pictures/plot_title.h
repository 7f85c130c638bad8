// The words that name a model in the plot's title: the scheme with its size, how the
// input names a point, the scaling in force and the signal settings.
#pragma once

#include <string>

#include "engine/dialog_param_rows.h"
#include "engine/signal_options.h"
#include "engine/symbol_alphabet.h"

namespace qfcli {

// "16-QAM, bit input with Gray labels, average power 1"
std::string schemeTitle(const qfengine::SymbolAlphabet& alphabet,
                        const qfengine::DialogParams& params);
// "phase offset 0 rad, 4 samples per symbol, frame-based"
std::string settingsTitle(const qfengine::SymbolAlphabet& alphabet,
                          const qfengine::DialogParams& params,
                          const qfengine::SignalOptions& signal);

}  // namespace qfcli
