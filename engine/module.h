// A loaded block module: the shared object opened with dlopen and its one entry point.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/errors.h"
#include "host/call_scope.h"
#include "quarnelflux/entry.h"

namespace qfengine {

// The longest message of a module passed on whole; the block's own are far shorter.
inline constexpr size_t MAX_MODULE_MESSAGE_BYTES = 1024;

// A message a module raised or stored, as the engine passes it on: at most
// MAX_MODULE_MESSAGE_BYTES of it, read no further and cut where a character begins, then
// "... (cut at 1024 bytes)"; a null or empty message as a fixed line that says so.
std::string moduleMessage(const char* text);

// Runs code of a module (its entry, or a callback it left in the record): a message it raises
// arrives as BlockError, a std::exception as it is, and anything else it throws as
// std::runtime_error, so that no exception of an unknown type leaves the engine.
template <class Code>
void runModuleCode(Code&& code) {
  try {
    code();
  } catch (const qfhost::RaisedError& raised) {
    throw BlockError(moduleMessage(raised.what()));
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    throw std::runtime_error("The block module threw an exception that is not an error message.");
  }
}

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

  // Calls vekFunction through runModuleCode. The caller holds the qfhost::CallScope that owns
  // what the call allocates, for as long as it reads it.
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
