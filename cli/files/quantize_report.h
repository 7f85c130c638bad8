// What an integer sample format clipped or wrote as 0 for a NaN, said on stderr once a run
// is over, rather than let it pass silently.
#pragma once

#include "engine/sample_formats.h"
#include "engine/sample_sinks.h"

namespace qfcli {

// "qfmod: 3 of 4000 samples clipped to +-127 (--scale 127)"; nothing when none was.
void reportQuantizing(const qfengine::StreamSink& sink, const qfengine::SampleFormat& format,
                      double scale);

}  // namespace qfcli
