// What a modulate run will do, settled before anything is opened for writing: the options
// checked and resolved, the --tune texts parsed, the model compiled, the input opened and
// ready, the integer formats' scale and a recording's metadata worked out. Making a plan
// harms no file; the run (modulate_command.cpp) opens the outputs and writes them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options/input_options.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_formats.h"
#include "recording/recording_outputs.h"
#include "shaping/shaped_model.h"

namespace qfcli {

struct ModulatePlan {
  // Kept in place: the source it made reports back to it while the run reads.
  std::unique_ptr<RunInput> input;
  std::unique_ptr<qfengine::Model> model;  // compiled, not started
  std::vector<qfengine::Tune> tunes;
  std::vector<std::string> tuneTexts;  // as given, to name a tune the block refused
  const qfengine::SampleFormat* format = nullptr;
  double scale = 1.0;      // what an integer format multiplies each part by
  std::string outputPath;  // "-": standard output
  std::optional<qfrecording::MetadataFile> metadata;  // a SigMF recording's
  std::optional<qfshaping::Shaping> shaping;          // the pulse stage after the block, if any
  bool flush = false;                                 // the stage's tail is written at the end
  ProgressMode progress = ProgressMode::automatic;
  // Notes on the options (a period that looks like a rate, a recording without one), for
  // stderr once the run has ended by itself.
  std::vector<std::string> notices;
};

// Throws UsageError, ModuleError or BlockError, each before any output is opened. A warning
// about the input, which comes while the run reads it, goes to `warn`.
ModulatePlan planModulate(const std::string& modulePath, const ModulateCommand& command,
                          RunInput::Warn warn);

}  // namespace qfcli
