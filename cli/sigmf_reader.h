// A SigMF recording that qfmod wrote, read back: the model it was made with (from the
// "quarnelflux" extension fields of its metadata), the sample format of its data file and
// the integer formats' scale, so that a receiver rebuilds the very model that sent it.
#pragma once

#include <optional>
#include <string>

#include "engine/dialog_param_rows.h"
#include "engine/sample_formats.h"
#include "engine/signal_options.h"
#include "shaping/pulse.h"

namespace qfcli {

struct RecordedModel {
  std::string dataPath;  // NAME.sigmf-data
  qfengine::DialogParams params;
  qfengine::SignalOptions signal;
  const qfengine::SampleFormat* format = nullptr;
  std::optional<double> scale;
  qfshaping::Pulse pulse;  // the pulse the samples were sent with; rect when not recorded
  bool flushed = false;    // whether the data ends with the filter's tail
};

// Whether a name is one of a recording's two files, by its ending.
bool isSigmfName(const std::string& path);

// The recording of NAME.sigmf-data or NAME.sigmf-meta. Throws UsageError naming the
// metadata file when it cannot be read, is not JSON, names a datatype qfmod does not write
// or lacks a field the model needs.
RecordedModel readSigmfRecording(const std::string& path);

}  // namespace qfcli
