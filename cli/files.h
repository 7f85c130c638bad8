// The files a subcommand reads and writes, with "-" for standard input or output, and the
// names they go by in messages.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace qfcli {

// Closes a file the command opened; leaves the standard streams open.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct OpenFile {
  FilePtr file;
  std::string label;  // the path, or "standard input" / "standard output"
};

// The file to read ("-": standard input). Throws UsageError "Cannot read input file PATH:
// reason".
OpenFile openInputFile(const std::string& path);
// Refuses an output that is the open input itself: one regular file, by device and inode,
// whatever path or link names it and whether either is a redirected standard stream, since
// opening it for writing would truncate the input. Opens nothing. `path` "" is standard
// output; `label` names the output in the message. Throws UsageError "Cannot write LABEL: it
// is the same file as input file PATH" (or "as standard input"). Does nothing without an
// input file (random input).
void refuseInputAsOutput(const OpenFile& input, const std::string& path, const std::string& label);

// The file a run writes ("-": standard output), with a large buffer for long runs.
// A regular file is locked (flock, exclusive) for as long as this object lives, so that a
// second writer is refused at once, and keeps its old contents until the run begins: a run
// refused before that leaves it as it was, and removes it again if it did not exist.
class OutputFile {
 public:
  // `kind` names the file in messages: "Cannot write KIND PATH: reason". Throws UsageError
  // when the file cannot be opened or another process holds its lock.
  explicit OutputFile(const std::string& path, const std::string& kind = "output file");
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return file_.get(); }
  // The path, or "standard output".
  const std::string& label() const { return label_; }

  // The run begins: a regular file is emptied, once. Throws UsageError.
  void begin();
  // Begins if that has not happened, then flushes and closes the file (standard output is
  // flushed only). Throws as closeOutput does.
  void close();
  // close, when the run has begun; else the file stays as it was.
  void closeIfBegun();

 private:
  FilePtr file_;
  std::string label_;
  std::string kind_;
  bool regular_ = false;
  bool created_ = false;
  bool begun_ = false;
};

}  // namespace qfcli
