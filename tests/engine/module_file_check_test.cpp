// A block module file is looked at before dlopen maps it: a file cut short, of another
// format or for another machine is refused with a message that names it and says why.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/errors.h"
#include "engine/module.h"
#include "tests/engine/block_module.h"

namespace {

namespace fs = std::filesystem;

// Reads the built module whole, in binary, so that each case below can be made from its bytes. A
// file that cannot be opened gives an empty string, which the size check in the test then stops.
std::string moduleBytes() {
  std::ifstream stream(qftest::blockModulePath(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

TEST(ModuleFileCheck, RefusesWhatDlopenCannotMapSafely) {
  const std::string whole = moduleBytes();
  // The header reads below need at least sizeof(Elf64_Ehdr) bytes. Above 8192, half of the file is
  // also longer than the 4096-byte cut, so both cut files still hold the whole ELF header.
  ASSERT_GT(whole.size(), 8192u);
  std::string otherMachine = whole;
  // Picks a machine that differs from the module's own, whichever one the tests are built for:
  // EM_S390 normally, EM_X86_64 where the module is itself EM_S390.
  const uint16_t machine =
      reinterpret_cast<const Elf64_Ehdr*>(whole.data())->e_machine == EM_S390 ? EM_X86_64 : EM_S390;
  std::memcpy(otherMachine.data() + offsetof(Elf64_Ehdr, e_machine), &machine, sizeof machine);
  std::string executable = whole;
  // One byte is enough in a little-endian file: the low byte of e_type comes first, and it goes
  // from 3 (ET_DYN) to 2, the type the message names.
  executable[offsetof(Elf64_Ehdr, e_type)] = ET_EXEC;
  std::string thirtyTwoBit = whole;
  thirtyTwoBit[EI_CLASS] = ELFCLASS32;
  // Program headers whose end lies past 2^64: the offset where they start is reported.
  std::string farHeaders = whole;
  // This is 2^64 - 16. A check that added the table's size to it would wrap: one 56-byte header
  // would seem to end at byte 40, well inside the file.
  const uint64_t farOffset = UINT64_MAX - 15;
  std::memcpy(farHeaders.data() + offsetof(Elf64_Ehdr, e_phoff), &farOffset, sizeof farOffset);
  // The reason is only the start of what must follow the path, so a case may leave off numbers
  // that depend on the build, as half.so and machine.so do.
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"first4k.so", whole.substr(0, 4096),
       "cut short: its section table ends at byte " +
           std::to_string(reinterpret_cast<const Elf64_Ehdr*>(whole.data())->e_shoff +
                          reinterpret_cast<const Elf64_Ehdr*>(whole.data())->e_shnum *
                              sizeof(Elf64_Shdr)) +
           ", the file has 4096 bytes"},
      {"half.so", whole.substr(0, whole.size() / 2), "cut short: "},
      {"header.so", whole.substr(0, 40), "not an ELF file"},
      {"empty.so", "", "not an ELF file"},
      {"text.so", "#!/bin/sh\necho not a module\n", "not an ELF file"},
      {"machine.so", otherMachine, "a shared object for another machine (ELF machine "},
      {"executable.so", executable, "an ELF file but not a shared object (type 2)"},
      {"class.so", thirtyTwoBit, "an ELF file for 32-bit machines, this one is 64-bit"},
      {"far.so", farHeaders,
       "cut short: its program headers start at byte 18446744073709551600, the file has " +
           std::to_string(whole.size()) + " bytes"},
  };
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("qf_module_check." + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before load reads it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    try {
      qfengine::Module::load(path.string());
      ADD_FAILURE() << c.name << " loaded";
    } catch (const qfengine::ModuleFileError& error) {
      const std::string prefix = "Cannot load block module " + path.string() + ": " + c.reason;
      EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix) << error.what();
    }
  }
  // These have no bytes of their own to judge, so the kind of file must be the reason. The message
  // is compared whole here, not by its start.
  for (const char* name : {"folder.so", "fifo.so"}) {
    const fs::path path = dir / name;
    if (std::string(name) == "fifo.so") {
      mkfifo(path.c_str(), 0600);  // opened without waiting for a writer
    } else {
      fs::create_directory(path);
    }
    try {
      qfengine::Module::load(path.string());
      ADD_FAILURE() << name << " loaded";
    } catch (const qfengine::ModuleFileError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Cannot load block module " + path.string() + ": not a regular file");
    }
  }
  // The whole file still loads.
  const fs::path copy = dir / "quarnelflux.so";
  // The unchanged bytes, written the same way as the cases, must load: this shows that the
  // refusals come from the changes and not from the copying or the folder.
  std::ofstream(copy, std::ios::binary) << whole;
  EXPECT_NO_THROW(qfengine::Module::load(copy.string()));
  fs::remove_all(dir);
}

}  // namespace
