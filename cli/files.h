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

// The file to write ("" or "-": standard output), with a large buffer for long runs, after
// refuseInputAsOutput with `input` (or null). Throws UsageError "Cannot write output file
// PATH: reason".
OpenFile openOutputFile(const std::string& path, const OpenFile* input = nullptr);

}  // namespace qfcli
