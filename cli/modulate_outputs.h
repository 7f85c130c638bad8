// The files a modulate run writes, opened in one step once its plan is made: the samples'
// file and, for a SigMF recording, its metadata file. Each keeps its old contents until the
// run begins, so that a run refused before then harms no file.
#pragma once

#include <optional>
#include <string>

#include "cli/files.h"
#include "cli/modulate_plan.h"

namespace qfcli {

class ModulateOutputs {
 public:
  // Throws UsageError when a file cannot be opened or another process holds it.
  explicit ModulateOutputs(const ModulatePlan& plan);

  OutputFile& samples() { return samples_; }

  // The run has begun: the samples' file is emptied and the metadata written whole and
  // closed, so that a run that stops later leaves a recording of what it wrote. Called
  // before every read of the input; acts once. Throws UsageError.
  void begin();

 private:
  OutputFile samples_;
  std::optional<OutputFile> meta_;
  std::string metadata_;
};

}  // namespace qfcli
