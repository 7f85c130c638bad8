#include "engine/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "engine/errors.h"
#include "engine/module_file_check.h"
#include "host/call_scope.h"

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

Module::Module(std::string path, void* handle, Entry entry)
    : path_(std::move(path)),
      name_(std::filesystem::path(path_).stem().string()),
      handle_(handle),
      entry_(entry) {}

Module::~Module() {
  dlclose(handle_);
}

void Module::call(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]) const {
  try {
    entry_(nlhs, plhs, nrhs, prhs);
  } catch (const qfhost::RaisedError& raised) {
    throw BlockError(raised.what());
  }
}

std::string defaultModulePath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "../lib/quarnelflux.so";
  std::filesystem::path executable(std::string(buffer, static_cast<size_t>(length)));
  return (executable.parent_path() / ".." / "lib" / "quarnelflux.so").string();
}

}  // namespace qfengine
