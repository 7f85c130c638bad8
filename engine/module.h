// A loaded block module: the shared object opened with dlopen and its one entry point.
#pragma once

#include <memory>
#include <string>

#include "quarnelflux/entry.h"

namespace qfengine {

class Module {
 public:
  using Entry = VekEntry;

  // Checks the file (checkModuleFile), opens the module (RTLD_NOW | RTLD_LOCAL) and finds
  // vekFunction. Throws ModuleError; ModuleFileError for a file no shared object of this
  // machine.
  static std::shared_ptr<const Module> load(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& path() const { return path_; }
  // The module's name as the engine records it: the file name without its extension.
  const std::string& name() const { return name_; }

  // Calls vekFunction. A message the block raises arrives as BlockError. The caller holds
  // the qfhost::CallScope that owns what the call allocates, for as long as it reads it.
  void call(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]) const;

 private:
  Module(std::string path, void* handle, Entry entry);

  std::string path_;
  std::string name_;
  void* handle_;
  Entry entry_;
};

// The module beside the running executable: ../lib/quarnelflux.so relative to it.
std::string defaultModulePath();

}  // namespace qfengine
