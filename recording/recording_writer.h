// A whole recording written in one call, for a front end that holds all of its samples:
// the pair is written beside the old one and put in its place as a run that records puts
// it (recording_outputs.h), so that a failure leaves an old recording as it was.
#pragma once

#include <span>
#include <string>

#include "engine/dialog_param_rows.h"
#include "engine/signal_options.h"
#include "recording/sigmf_writer.h"

namespace qfrecording {

// NAME.sigmf-data and NAME.sigmf-meta (sigmfPaths) for the samples `interleaved` (re, im)
// in the recording's format, described by `described`, `params` and `signal`. Throws
// UsageError naming the file that could not be written.
void writeRecording(const std::string& path, const SigmfRecording& described,
                    const qfengine::DialogParams& params, const qfengine::SignalOptions& signal,
                    std::span<const double> interleaved);

}  // namespace qfrecording
