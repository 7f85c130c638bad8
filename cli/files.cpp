#include "cli/files.h"

#include <cerrno>
#include <cstring>

#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{1} << 16;

}  // namespace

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

OpenFile openOutputFile(const std::string& path) {
  OpenFile output;
  if (path.empty() || path == "-") {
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
