// The files a run that records writes, opened in one step: the samples' file and, for a
// SigMF recording, its metadata file, both locked for the whole run. Each keeps its old
// contents until the run has written whole steps, so that a run that stops before then
// harms no file, and a recording is always the new pair or the old one.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/sample_stream.h"
#include "recording/files.h"

namespace qfrecording {

// A recording's metadata file and its text, written whole once the first samples are.
struct MetadataFile {
  std::string path;  // NAME.sigmf-meta
  std::string text;
};

class RecordingOutputs {
 public:
  // `samplesPath` "-" is standard output. Throws UsageError when a file cannot be opened or
  // another process holds it, when the two files of a recording are one file under two
  // names, and when an existing one of them could only be written in place (its folder
  // takes no temporary file beside it, say), so that the pair could not be replaced
  // together. Nothing is written before then.
  RecordingOutputs(const std::string& samplesPath, std::optional<MetadataFile> metadata);

  OutputFile& samples() { return samples_; }

  // Replaces the metadata's text before the first commit: for a run whose metadata
  // describes the samples it writes (the packets of a packet run). Throws std::logic_error
  // without a metadata file or after the first commit.
  void replaceMetadata(std::string text);

  // The samples of whole steps are written: the first time, the metadata is written whole
  // and put in place, and then the samples' file; later, the samples' file is flushed.
  // Throws UsageError, after cutting the samples' file back to its last commit.
  void commit();
  // Writes whole steps with `write` (into samples().stream(), which it begins) and commits
  // them. A failure cuts the samples' file back to its last commit and is thrown on.
  void writeWhole(const std::function<void()>& write);
  // The run ended by itself: commits, then closes both files. Throws UsageError.
  void close();
  // close, when the run has committed; else every file stays as it was.
  void closeIfCommitted();

 private:
  OutputFile samples_;
  std::optional<OutputFile> meta_;
  std::string metadata_;
  bool metadataWritten_ = false;
};

// The sink in front of the samples' file: each batch of whole steps is written and then
// committed, so that a failed write leaves the file ending on the last whole step. After a
// failure it writes nothing more.
class CommittingSink : public qfengine::SampleSink {
 public:
  CommittingSink(qfengine::SampleSink& file, RecordingOutputs& outputs)
      : file_(file), outputs_(outputs) {}

  void write(std::span<const double> interleaved) override;

 private:
  qfengine::SampleSink& file_;
  RecordingOutputs& outputs_;
  bool failed_ = false;
};

}  // namespace qfrecording
