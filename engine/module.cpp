/*
 * Opens a shared object, finds its entry point and keeps both in a Module, whose destructor closes
 * the object. The constructor is private, so a Module comes from load with its entry already
 * resolved. Two helpers bound the message text a module hands over and find the default module
 * from the executable's path.
 */
#include "engine/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "engine/errors.h"
#include "engine/module_file_check.h"

namespace qfengine {

std::shared_ptr<const Module> Module::load(const std::string& path) {
  // A bare file name is a file in the working directory, not a library to search for.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  checkModuleFile(path);
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    throw ModuleError("Cannot load block module " + path + ": " +
                      (reason != nullptr ? reason : "unknown error"));
  }
  void* symbol = dlsym(handle, VEK_ENTRY_NAME);
  if (symbol == nullptr) {
    dlclose(handle);
    throw ModuleError("Block module " + path + " has no entry point " + VEK_ENTRY_NAME);
  }
  auto entry = reinterpret_cast<Entry>(symbol);
  return std::shared_ptr<const Module>(new Module(path, handle, entry));
}

// name_ is taken from path_, which is declared first and so already set: "lib/quarnelflux.so"
// gives "quarnelflux".
Module::Module(std::string path, void* handle, Entry entry)
    : path_(std::move(path)),
      name_(std::filesystem::path(path_).stem().string()),
      handle_(handle),
      entry_(entry) {}

Module::~Module() {
  dlclose(handle_);
}

void Module::call(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]) const {
  runModuleCode([&] { entry_(nlhs, plhs, nrhs, prhs); });
}

std::string moduleMessage(const char* text) {
  // Reads one byte past the limit at most, so a length of 1025 means too long.
  const size_t length = text == nullptr ? 0 : strnlen(text, MAX_MODULE_MESSAGE_BYTES + 1);
  if (length == 0) return "The block module reported an error without a message.";
  if (length <= MAX_MODULE_MESSAGE_BYTES) return std::string(text, length);
  // If byte 1024 is the second of a two-byte character, the cut moves back to 1023 and drops that
  // character whole.
  size_t cut = MAX_MODULE_MESSAGE_BYTES;
  // Not inside a UTF-8 character: back to the byte that begins it.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return std::string(text, cut) + "... (cut at " + std::to_string(MAX_MODULE_MESSAGE_BYTES) +
         " bytes)";
}

std::string defaultModulePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "../lib/quarnelflux.so";
  std::filesystem::path executable(std::string(buffer, static_cast<size_t>(length)));
  return (executable.parent_path() / ".." / "lib" / "quarnelflux.so").string();
}

}  // namespace qfengine
