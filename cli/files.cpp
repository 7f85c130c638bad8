/*
 * Opens a command's input and output files and protects existing data until a run really begins.
 * Opening an output neither empties it nor lets a second writer in: a regular file is locked at
 * once, and begin() truncates it later. Until then, destroying the object leaves an old file as it
 * was and removes one it created. The order is therefore refuseInputAsOutput, construct, begin,
 * write, close.
 */
#include "cli/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/checked_output.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{1} << 16;

// Opens for writing without emptying the file, creating it when it does not exist yet.
int openForWriting(const std::string& path, bool& created) {
  // O_EXCL makes the creation fail if the file has appeared meanwhile, so created is set only when
  // this call made the file. The destructor relies on that before it unlinks anything.
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (made >= 0) created = true;
    if (made >= 0 || errno != EEXIST) return made;
    // Made by someone else in between: open theirs.
  }
}

// Terminals, pipes and devices may be named twice; only a regular file loses its contents.
bool sameRegularFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void refuseInputAsOutput(const OpenFile& input, const std::string& path, const std::string& label) {
  if (!input.file) return;
  struct stat in {};
  struct stat out {};
  // An input that cannot be examined is let through, not refused.
  if (fstat(fileno(input.file.get()), &in) != 0) return;
  // An output that does not exist yet is no input.
  if ((path.empty() ? fstat(STDOUT_FILENO, &out) : stat(path.c_str(), &out)) != 0) return;
  if (!sameRegularFile(in, out)) return;
  const std::string source =
      input.file.get() == stdin ? "standard input" : "input file " + input.label;
  throw qfengine::UsageError("Cannot write " + label + ": it is the same file as " + source);
}

void FileCloser::operator()(std::FILE* file) const {
  // The standard streams are wrapped in the same pointer type but belong to the process.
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

OutputFile::OutputFile(const std::string& path, const std::string& kind) : kind_(kind) {
  if (path == "-") {
    file_.reset(stdout);
    label_ = "standard output";
  } else {
    label_ = path;
    const auto refuse = [&](const std::string& reason) {
      throw qfengine::UsageError("Cannot write " + kind_ + " " + path + ": " + reason);
    };
    const int fd = openForWriting(path, created_);
    if (fd < 0) refuse(std::strerror(errno));
    struct stat status {};
    regular_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // LOCK_NB makes a held lock fail at once instead of waiting for the other writer.
    if (regular_ && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, because close() may change errno.
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) refuse("another process is writing it (it holds its lock)");
      refuse(std::strerror(error));
    }
    file_.reset(fdopen(fd, "wb"));
    if (!file_) {
      const int error = errno;
      ::close(fd);
      refuse(std::strerror(error));
    }
  }
  // Before the first write, as setvbuf requires.
  std::setvbuf(file_.get(), nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
}

OutputFile::~OutputFile() {
  // Once the run has begun the file stays, even if the run fails later. Standard output never sets
  // created_, so label_ is a real path here.
  if (created_ && !begun_) {
    file_.reset();
    ::unlink(label_.c_str());
  }
}

void OutputFile::begin() {
  if (begun_) return;
  begun_ = true;
  // Pipes and devices have no old contents to drop, so they are skipped.
  if (regular_ && ftruncate(fileno(file_.get()), 0) != 0) {
    throw qfengine::UsageError("Cannot write " + kind_ + " " + label_ + ": " +
                               std::strerror(errno));
  }
}

void OutputFile::close() {
  // A run that wrote nothing still empties the old file this way.
  begin();
  if (file_.get() == stdout) {
    flushOutput(stdout, label_);
    return;
  }
  // Ownership passes to closeOutput, so the pointer's deleter does not close the file a second
  // time.
  closeOutput(file_.release(), label_);
}

void OutputFile::closeIfBegun() {
  if (begun_) close();
}

}  // namespace qfcli
