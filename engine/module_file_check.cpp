/*
 * Opens a module file and works through its ELF headers: identity bytes, header fields, program
 * headers, section table, then the byte range of each loadable segment. The order matters, because
 * the later checks rely on fields that the earlier ones have established. The first failure
 * throws, and the descriptor is closed on every way out.
 */
#include "engine/module_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "engine/errors.h"

namespace qfengine {
namespace {

#if defined(__x86_64__)
constexpr uint16_t NATIVE_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t NATIVE_MACHINE = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t NATIVE_MACHINE = EM_386;
#elif defined(__arm__)
constexpr uint16_t NATIVE_MACHINE = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t NATIVE_MACHINE = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t NATIVE_MACHINE = EM_PPC64;
#elif defined(__s390x__)
constexpr uint16_t NATIVE_MACHINE = EM_S390;
#else
constexpr uint16_t NATIVE_MACHINE = EM_NONE;  // not checked
#endif
constexpr unsigned char NATIVE_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char NATIVE_DATA =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Owns one descriptor, so that it is closed even when a refusal throws. The -1 of a failed open is
// held but not closed, and copying is deleted because two owners would close the same number
// twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Loops because pread may deliver less than asked: given 40 of 64 bytes, it asks for 24 more at
// offset + 40. End of file and an error both return false, and the buffer may then be partly
// filled.
bool readAt(int fd, void* data, size_t size, uint64_t offset) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

void checkModuleFile(const std::string& path) {
  const auto refuse = [&path](const std::string& reason) {
    throw ModuleFileError("Cannot load block module " + path + ": " + reason);
  };
  // Non-blocking, so that a FIFO given as the module does not wait for a writer.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return;
  struct stat status {};
  // A directory can be opened read-only, so it gets this far and is turned away here, as a FIFO
  // is.
  if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) refuse("not a regular file");
  const auto size = static_cast<uint64_t>(status.st_size);
  // `what` names the part, `starts` and `ends` are its verbs ("starts" and "ends", or "start"
  // and "end"). A part whose end lies past what 64 bits can count is named by where it starts
  // when that is past the end of the file, rather than by an end that wrapped around.
  const auto within = [&](uint64_t offset, uint64_t count, uint64_t each, const std::string& what,
                          const char* starts, const char* ends) {
    // Header counts and entry sizes are 16-bit, a segment is one entry: no overflow.
    const uint64_t bytes = count * each;
    // Testing offset first keeps size - offset from wrapping below zero. With 11 entries of 56
    // bytes at offset 64 in a 600-byte file, 616 exceeds the 536 bytes left, and the message gives
    // the end as byte 680.
    if (offset <= size && bytes <= size - offset) return;
    uint64_t end = 0;
    std::string where;
    if (!__builtin_add_overflow(offset, bytes, &end)) {
      where = std::string(ends) + " at byte " + std::to_string(end);
    } else if (offset > size) {
      where = std::string(starts) + " at byte " + std::to_string(offset);
    } else {
      where = std::string(ends) + " past byte " + std::to_string(UINT64_MAX);
    }
    refuse("cut short: " + what + " " + where + ", the file has " + std::to_string(size) +
           " bytes");
  };

  // The identity bytes lie at the same place in 32-bit and 64-bit files, so they can be judged
  // through the native struct before the class is known. The other fields are used only once class
  // and byte order match.
  ElfW(Ehdr) header{};
  if (size < sizeof header || !readAt(file.get(), &header, sizeof header, 0) ||
      header.e_ident[EI_MAG0] != ELFMAG0 || header.e_ident[EI_MAG1] != ELFMAG1 ||
      header.e_ident[EI_MAG2] != ELFMAG2 || header.e_ident[EI_MAG3] != ELFMAG3) {
    refuse("not an ELF file");
  }
  if (header.e_ident[EI_CLASS] != NATIVE_CLASS) {
    refuse(std::string("an ELF file for ") +
           (header.e_ident[EI_CLASS] == ELFCLASS32 ? "32-bit" : "another word size") +
           " machines, this one is " + (NATIVE_CLASS == ELFCLASS64 ? "64-bit" : "32-bit"));
  }
  if (header.e_ident[EI_DATA] != NATIVE_DATA) refuse("an ELF file of the other byte order");
  if (header.e_type != ET_DYN) {
    refuse("an ELF file but not a shared object (type " + std::to_string(header.e_type) + ")");
  }
  if (NATIVE_MACHINE != EM_NONE && header.e_machine != NATIVE_MACHINE) {
    refuse("a shared object for another machine (ELF machine " + std::to_string(header.e_machine) +
           ", this one is " + std::to_string(NATIVE_MACHINE) + ")");
  }
  // The entry size must equal the native struct, because the table is read straight into an array
  // of it below.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr))) {
    refuse("its program headers are malformed");
  }
  within(header.e_phoff, header.e_phnum, header.e_phentsize, "its program headers", "start", "end");
  // A shared object may carry no section table, so a count of 0 skips this check.
  if (header.e_shnum != 0) {
    if (header.e_shentsize != sizeof(ElfW(Shdr))) refuse("its section table is malformed");
    within(header.e_shoff, header.e_shnum, header.e_shentsize, "its section table", "starts",
           "ends");
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(file.get(), segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff)) {
    refuse("its program headers cannot be read");
  }
  for (const ElfW(Phdr) & segment : segments) {
    // The file size of the segment counts here, not its memory size: the excess in memory is
    // zero-filled and takes no bytes from the file.
    if (segment.p_type == PT_LOAD)
      within(segment.p_offset, 1, segment.p_filesz, "a loadable segment", "starts", "ends");
  }
}

}  // namespace qfengine
