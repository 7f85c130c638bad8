#include "cli/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{1} << 16;

// Terminals, pipes and devices may be named twice; only a regular file loses its contents.
bool sameRegularFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void refuseInputAsOutput(const OpenFile& input, const std::string& path, const std::string& label) {
  if (!input.file) return;
  struct stat in {};
  struct stat out {};
  if (fstat(fileno(input.file.get()), &in) != 0) return;
  // An output that does not exist yet is no input.
  if ((path.empty() ? fstat(STDOUT_FILENO, &out) : stat(path.c_str(), &out)) != 0) return;
  if (!sameRegularFile(in, out)) return;
  const std::string source =
      input.file.get() == stdin ? "standard input" : "input file " + input.label;
  throw qfengine::UsageError("Cannot write " + label + ": it is the same file as " + source);
}

void FileCloser::operator()(std::FILE* file) const {
  if (file != stdin && file != stdout && file != stderr) std::fclose(file);
}

OpenFile openInputFile(const std::string& path) {
  if (path == "-") return {FilePtr(stdin), "standard input"};
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw qfengine::UsageError("Cannot read input file " + path + ": " + std::strerror(errno));
  }
  return {std::move(file), path};
}

OpenFile openOutputFile(const std::string& path, const OpenFile* input) {
  OpenFile output;
  const bool standardOutput = path.empty() || path == "-";
  if (input != nullptr) {
    refuseInputAsOutput(*input, standardOutput ? "" : path,
                        standardOutput ? "standard output" : "output file " + path);
  }
  if (standardOutput) {
    output = {FilePtr(stdout), "standard output"};
  } else {
    output.file.reset(std::fopen(path.c_str(), "wb"));
    if (!output.file) {
      throw qfengine::UsageError("Cannot write output file " + path + ": " + std::strerror(errno));
    }
    output.label = path;
  }
  // Before the first write, as setvbuf requires.
  std::setvbuf(output.file.get(), nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
  return output;
}

}  // namespace qfcli
