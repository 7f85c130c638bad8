// The files a subcommand reads and writes, with "-" for standard input or output, and the
// names they go by in messages.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qfrecording {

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
// input file (random input). With `inputMetadata`, the metadata file of a recording read as
// the input, an output that is that file is refused as well: "... as the input's metadata
// file PATH".
void refuseInputAsOutput(const OpenFile& input, const std::string& path, const std::string& label,
                         const std::string& inputMetadata = "");

// The file a run writes ("-": standard output), with a large buffer for long runs.
//
// A missing file is created where the path's symbolic links lead (at most as many as the
// system follows), when the folder there exists; a link stays a link. A regular file is
// locked (flock, exclusive) for as long as this object lives, so that a second writer is
// refused at once, and keeps its old contents until the first commit(): the new ones go into
// a temporary file beside it, which commit() renames over it with its mode. A file that is
// not the user's alone to replace (another owner's, or one with other hard links), whose
// folder takes no new file, or that is known only by a link to a descriptor (/dev/stdout)
// is written in place instead, emptied at begin(). A file the run
// created is removed again when nothing was committed. A failed write cuts the file back to
// the last commit, so that it always ends where whole steps (or a whole document) end.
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
  // Whether `path` names this same regular file, through whatever links.
  bool isSameFile(const std::string& path) const;
  // Why an existing regular file is written in place rather than replaced by a temporary
  // file beside it ("its folder F takes no new file beside it", ...); none when it is
  // replaced, created, or no regular file.
  const std::optional<std::string>& writtenInPlace() const { return inPlace_; }

  // The first bytes are about to be written: a file written in place is emptied, once.
  // Throws UsageError.
  void begin();
  // Flushes what was written, and before the first commit also syncs it to the disk, so
  // that nothing the commit puts in place is lost for want of space. Throws UsageError,
  // after cutting back.
  void flush();
  // What was written so far is whole: it is flushed, and the first time the file takes the
  // place of the old one (renamed over it). Throws UsageError, after cutting back.
  void commit();
  // A write failed: what was written since the last commit is dropped, and nothing written
  // later reaches the file.
  void cutBack();
  // begin and commit, then flushes and closes the file (standard output is flushed only).
  // Throws as closeOutput does.
  void close();
  // close, when something was committed; else the old file stays as it was.
  void closeIfCommitted();

 private:
  // Opens (or creates) the file the path names and locks it; the temporary file beside it
  // when the old one is to be replaced.
  void open();
  // The temporary file beside the existing one, with its mode; -1 when its folder takes no
  // new file.
  int openBeside(const struct stat& existing);
  [[noreturn]] void refuse(const std::string& reason) const;

  FilePtr file_;
  std::string label_;
  std::string kind_;
  std::string target_;                  // the file the path names, its links followed
  std::string linkedTo_;                // for messages: what the path links to, when it is a link
  std::string temporary_;               // the file written in its place until the first commit
  std::optional<std::string> inPlace_;  // why an existing file is written in place
  int heldDescriptor_ = -1;             // the locked old file, while a temporary one is written
  dev_t device_ = 0;  // the identity of the file the path named when it was opened
  ino_t inode_ = 0;
  bool regular_ = false;
  bool created_ = false;
  bool begun_ = false;
  bool committed_ = false;
  bool synced_ = false;
  bool cut_ = false;  // a write failed: nothing more reaches the file
  off_t committedBytes_ = 0;
};

}  // namespace qfrecording
