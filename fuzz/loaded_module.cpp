#include "fuzz/loaded_module.h"

#include <cstdio>
#include <cstdlib>

namespace qffuzz {

std::shared_ptr<const qfengine::Module> sharedModule() {
  // Loaded on first use and kept for the life of the process, as an engine keeps a module
  // for as long as a model uses it.
  static const std::shared_ptr<const qfengine::Module> module =
      qfengine::Module::load(qfengine::defaultModulePath());
  return module;
}

const qfengine::Module& loadedModule() {
  return *sharedModule();
}

void fail(const char* what) {
  std::fprintf(stderr, "==fuzz== invariant broken: %s\n", what);
  std::abort();
}

}  // namespace qffuzz
