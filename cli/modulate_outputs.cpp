/*
 * Opens a run's sample file and optional metadata file and commits them in step: CommittingSink
 * writes a batch, then commit flushes the samples, puts the metadata in place once and commits the
 * samples.
 */
#include "cli/modulate_outputs.h"

#include "cli/checked_output.h"
#include "engine/errors.h"

namespace qfcli {

ModulateOutputs::ModulateOutputs(const ModulatePlan& plan) : samples_(plan.outputPath) {
  if (!plan.metadata) return;
  const std::string& path = plan.metadata->path;
  // Its own lock would otherwise refuse it as another process's.
  if (samples_.isSameFile(path)) {
    throw qfengine::UsageError("Cannot write metadata file " + path +
                               ": it is the same file as output file " + samples_.label());
  }
  meta_.emplace(path, "metadata file");
  metadata_ = plan.metadata->text;
}

void ModulateOutputs::commit() {
  try {
    // The metadata goes in place only once the samples it describes are on their way.
    if (meta_) samples_.flush();
    if (meta_ && !metadataWritten_) {
      meta_->begin();
      writeTo(meta_->stream(), meta_->label(), metadata_);
      meta_->commit();
      // Set after the metadata's commit has succeeded, so later batches skip this block.
      metadataWritten_ = true;
    }
  } catch (...) {
    // Without this, samples could stay beside metadata that failed to be written.
    samples_.cutBack();
    throw;
  }
  samples_.commit();
}

void ModulateOutputs::close() {
  commit();
  samples_.close();
  if (meta_) meta_->close();
}

void ModulateOutputs::closeIfCommitted() {
  samples_.closeIfCommitted();
  if (meta_) meta_->closeIfCommitted();
}

void CommittingSink::write(std::span<const double> interleaved) {
  // Batches after a failure are dropped silently; the first exception has already reported it.
  if (failed_) return;
  try {
    outputs_.samples().begin();
    file_.write(interleaved);
    outputs_.commit();
  } catch (...) {
    failed_ = true;
    outputs_.samples().cutBack();
    throw;
  }
}

}  // namespace qfcli
