#include "recording/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/errors.h"
#include "recording/checked_output.h"

namespace qfrecording {
namespace {

constexpr size_t OUTPUT_BUFFER_BYTES = size_t{1} << 16;
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int MAX_LINKS = 40;
// Opening an existing file and creating a missing one race with another process that
// creates or removes it in between; a few tries settle it, and then its error stands.
constexpr int OPEN_ATTEMPTS = 3;

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once the links of its last part are followed: the path itself when
// it is no link, or names nothing yet. False, with errno ELOOP, after MAX_LINKS links.
bool followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int followed = 0; followed < MAX_LINKS; ++followed) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = readlink(target.c_str(), link.data(), link.size());
    // A link that cannot be read is left for the open to report.
    if (length < 0) return true;
    link.resize(static_cast<size_t>(length));
    const std::string folder = folderOf(target);
    if ((link.empty() || link.front() != '/') && folder != ".") link.insert(0, folder + "/");
    target = link;
  }
  errno = ELOOP;
  return false;
}

// Whether `path` names the open file.
bool namesFile(const std::string& path, int fd) {
  struct stat named {};
  struct stat open {};
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// Opens the file a path names for writing, without emptying it. An existing file is opened
// through the path as the system follows it (a link to an open descriptor, /dev/stdout,
// included); a missing one is created where the path's links lead. `target` is then the
// file's own path where that is known, for a rename to replace it, else empty.
int openForWriting(const std::string& path, std::string& target, bool& created) {
  for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != ENOENT) return fd;
    if (!followLinks(path, target)) {
      if (fd >= 0) ::close(fd);
      errno = ELOOP;
      return -1;
    }
    if (fd >= 0) {
      if (!namesFile(target, fd)) target.clear();
      return fd;
    }
    const int made =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (made >= 0) created = true;
    if (made >= 0 || errno != EEXIST) return made;
    // Made by someone else in between: open theirs.
  }
  return -1;
}

// Whether a rename may put a new file in this one's place: the user's own (or root, who
// gives the new file the old owner), and no other name shares its contents.
bool replaceable(const struct stat& status) {
  return status.st_nlink == 1 && (geteuid() == 0 || status.st_uid == geteuid());
}

// Terminals, pipes and devices may be named twice; only a regular file loses its contents.
bool sameRegularFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void refuseInputAsOutput(const OpenFile& input, const std::string& path, const std::string& label,
                         const std::string& inputMetadata) {
  if (!input.file) return;
  struct stat out {};
  // An output that does not exist yet is no input.
  if ((path.empty() ? fstat(STDOUT_FILENO, &out) : stat(path.c_str(), &out)) != 0) return;
  const auto refuse = [&label](const std::string& source) {
    throw qfengine::UsageError("Cannot write " + label + ": it is the same file as " + source);
  };
  struct stat in {};
  if (fstat(fileno(input.file.get()), &in) == 0 && sameRegularFile(in, out)) {
    refuse(input.file.get() == stdin ? "standard input" : "input file " + input.label);
  }
  struct stat metadata {};
  if (!inputMetadata.empty() && stat(inputMetadata.c_str(), &metadata) == 0 &&
      sameRegularFile(metadata, out)) {
    refuse("the input's metadata file " + inputMetadata);
  }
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

OutputFile::OutputFile(const std::string& path, const std::string& kind) : kind_(kind) {
  if (path == "-") {
    file_.reset(stdout);
    label_ = "standard output";
  } else {
    label_ = path;
    open();
  }
  // Before the first write, as setvbuf requires.
  std::setvbuf(file_.get(), nullptr, _IOFBF, OUTPUT_BUFFER_BYTES);
}

void OutputFile::open() {
  const int fd = openForWriting(label_, target_, created_);
  const int openError = errno;
  if (!target_.empty() && target_ != label_) linkedTo_ = target_;
  if (fd < 0) refuse(std::strerror(openError));
  // Until the stream owns it, a refusal closes the file and removes one made here.
  struct Opened {
    OutputFile& file;
    int fd;
    ~Opened() {
      if (fd < 0) return;
      ::close(fd);
      if (file.created_) ::unlink(file.target_.c_str());
    }
  } opened{*this, fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) refuse(std::strerror(errno));
  device_ = status.st_dev;
  inode_ = status.st_ino;
  regular_ = S_ISREG(status.st_mode);
  if (regular_ && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) refuse("another process is writing it (it holds its lock)");
    refuse(std::strerror(errno));
  }
  int written = fd;
  if (regular_ && !created_) {
    if (target_.empty()) {
      inPlace_ = "it is known only by a link to an open descriptor";
    } else if (!replaceable(status)) {
      inPlace_ = status.st_nlink != 1 ? "it has other hard links" : "it is another user's";
    } else {
      const int temporary = openBeside(status);
      if (temporary >= 0) {
        written = temporary;
      } else {
        inPlace_ = "its folder " + folderOf(target_) + " takes no new file beside it";
      }
    }
  }
  file_.reset(fdopen(written, "wb"));
  if (!file_) {
    const int error = errno;
    if (written != fd) {
      ::close(written);
      ::unlink(temporary_.c_str());
    }
    refuse(std::strerror(error));
  }
  if (written != fd) heldDescriptor_ = fd;
  opened.fd = -1;
}

int OutputFile::openBeside(const struct stat& existing) {
  std::string path = folderOf(target_) + "/." + nameOf(target_) + ".XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    // A folder that takes no new file: the old one is written in place.
    if (errno == EACCES || errno == EPERM) return -1;
    refuse(std::strerror(errno));
  }
  temporary_ = path;
  // The mode is the old file's, whatever the umask; so are its owner and group where the
  // user may give them (root, or a group the user is in), else they are the user's own.
  fchmod(fd, existing.st_mode & 07777);
  if (fchown(fd, geteuid() == 0 ? existing.st_uid : static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // Kept as the user's: the samples matter more than the group.
  }
  // Locked like the old file, for when it takes the old one's name.
  flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

void OutputFile::refuse(const std::string& reason) const {
  const std::string link = linkedTo_.empty() ? "" : " (it links to " + linkedTo_ + ")";
  throw qfengine::UsageError("Cannot write " + kind_ + " " + label_ + ": " + reason + link);
}

OutputFile::~OutputFile() {
  // What a failed write left in the buffer stays out of the file.
  if (cut_ && file_) __fpurge(file_.get());
  file_.reset();
  if (!committed_) {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    if (created_) ::unlink(target_.c_str());
  }
  if (heldDescriptor_ >= 0) ::close(heldDescriptor_);
}

bool OutputFile::isSameFile(const std::string& path) const {
  struct stat status {};
  return regular_ && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_dev == device_ && status.st_ino == inode_;
}

void OutputFile::begin() {
  if (begun_) return;
  begun_ = true;
  if (regular_ && temporary_.empty() && ftruncate(fileno(file_.get()), 0) != 0) {
    refuse(std::strerror(errno));
  }
}

void OutputFile::flush() {
  if (cut_ || !regular_) return;
  try {
    flushOutput(file_.get(), label_);
    if (!committed_ && !synced_) {
      if (fsync(fileno(file_.get())) != 0) qfengine::throwWriteError(label_, errno);
      synced_ = true;
    }
  } catch (...) {
    cutBack();
    throw;
  }
}

void OutputFile::commit() {
  flush();
  if (cut_) return;
  if (regular_) {
    const int fd = fileno(file_.get());
    if (!committed_ && !temporary_.empty()) {
      if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        cutBack();
        qfengine::throwWriteError(label_, error);
      }
      temporary_.clear();
    }
    committedBytes_ = lseek(fd, 0, SEEK_CUR);
  }
  committed_ = true;
}

void OutputFile::cutBack() {
  if (!regular_ || cut_) return;
  cut_ = true;
  __fpurge(file_.get());
  const int fd = fileno(file_.get());
  if (ftruncate(fd, committedBytes_) != 0 || lseek(fd, committedBytes_, SEEK_SET) < 0) {
    // At worst the file keeps a cut step; the write's own error is the one reported.
  }
}

void OutputFile::close() {
  if (cut_) return;  // the file ends at its last commit
  try {
    begin();
    commit();
  } catch (...) {
    cutBack();
    throw;
  }
  if (file_.get() == stdout) {
    flushOutput(stdout, label_);
    return;
  }
  closeOutput(file_.release(), label_);
}

void OutputFile::closeIfCommitted() {
  if (committed_) close();
}

}  // namespace qfrecording
