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
// The file to write ("" or "-": standard output), with a large buffer for long runs.
// Throws UsageError "Cannot write output file PATH: reason".
OpenFile openOutputFile(const std::string& path);

}  // namespace qfcli
