// The largest |re| or |im| any output sample of a model can take, which the integer
// formats map to full scale by default.
#pragma once

#include <memory>
#include <span>

#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "engine/run.h"
#include "engine/signal_options.h"

namespace qfcli {

// The peak over the run: the constellation after the initial conditions and after each
// tune in the order the run applies them, read from a model of its own (started, never
// stepped). DPSK turns the carrier around the unit circle, so its peak is 1 whatever its
// table of phase increments holds. Non-finite points are left out; with no finite point
// other than 0, the peak is 1. A model or tune the block refuses adds nothing: the run
// reports that refusal itself. The tunes are left as they are, for the run to apply.
double outputPeak(std::shared_ptr<const qfengine::Module> module, qfengine::DialogParams params,
                  const qfengine::SignalOptions& signal, std::span<const qfengine::Tune> tunes);

}  // namespace qfcli
