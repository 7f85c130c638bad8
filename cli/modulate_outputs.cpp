#include "cli/modulate_outputs.h"

#include "cli/checked_output.h"

namespace qfcli {

ModulateOutputs::ModulateOutputs(const ModulatePlan& plan) : samples_(plan.outputPath) {
  if (plan.metadata) {
    meta_.emplace(plan.metadata->path, "metadata file");
    metadata_ = plan.metadata->text;
  }
}

void ModulateOutputs::begin() {
  samples_.begin();
  if (meta_) {
    meta_->begin();
    writeTo(meta_->stream(), meta_->label(), metadata_);
    meta_->close();
    meta_.reset();
  }
}

}  // namespace qfcli
