#include "recording/recording_outputs.h"

#include <stdexcept>
#include <utility>

#include "engine/errors.h"
#include "recording/checked_output.h"

namespace qfrecording {

RecordingOutputs::RecordingOutputs(const std::string& samplesPath,
                                   std::optional<MetadataFile> metadata)
    : samples_(samplesPath) {
  if (!metadata) return;
  const std::string& path = metadata->path;
  // Its own lock would otherwise refuse it as another process's.
  if (samples_.isSameFile(path)) {
    throw qfengine::UsageError("Cannot write metadata file " + path +
                               ": it is the same file as output file " + samples_.label());
  }
  meta_.emplace(path, "metadata file");
  metadata_ = std::move(metadata->text);
  // A file written in place changes as it is written, and its partner only when it is put
  // in place: a failure between them would leave one new file and one old one.
  for (const OutputFile* file : {&samples_, &*meta_}) {
    if (const std::optional<std::string>& reason = file->writtenInPlace()) {
      throw qfengine::UsageError(
          "Cannot write the recording " + samples_.label() + " and " + meta_->label() + ": " +
          file->label() + " cannot be replaced together with the other file, as " + *reason +
          "; write it where both files can be replaced (in a folder that takes new files, as "
          "files with no other links)");
    }
  }
}

void RecordingOutputs::replaceMetadata(std::string text) {
  if (!meta_ || metadataWritten_) {
    throw std::logic_error("the metadata can be replaced only before the first commit");
  }
  metadata_ = std::move(text);
}

void RecordingOutputs::commit() {
  try {
    // The metadata goes in place only once the samples it describes are on their way.
    if (meta_) samples_.flush();
    if (meta_ && !metadataWritten_) {
      meta_->begin();
      writeTo(meta_->stream(), meta_->label(), metadata_);
      meta_->commit();
      metadataWritten_ = true;
    }
  } catch (...) {
    samples_.cutBack();
    throw;
  }
  samples_.commit();
}

void RecordingOutputs::close() {
  commit();
  samples_.close();
  if (meta_) meta_->close();
}

void RecordingOutputs::closeIfCommitted() {
  samples_.closeIfCommitted();
  if (meta_) meta_->closeIfCommitted();
}

void RecordingOutputs::writeWhole(const std::function<void()>& write) {
  try {
    samples_.begin();
    write();
    commit();
  } catch (...) {
    samples_.cutBack();
    throw;
  }
}

void CommittingSink::write(std::span<const double> interleaved) {
  if (failed_) return;
  try {
    outputs_.writeWhole([&] { file_.write(interleaved); });
  } catch (...) {
    failed_ = true;
    throw;
  }
}

}  // namespace qfrecording
