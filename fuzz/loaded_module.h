// The block module as the fuzz targets use it: opened once per process with the engine's
// own loader, from ../lib/quarnelflux.so beside the fuzz executable.
#pragma once

#include "engine/module.h"

namespace qffuzz {

const qfengine::Module& loadedModule();
std::shared_ptr<const qfengine::Module> sharedModule();

// Stops the process the way a sanitizer does, for a broken invariant that no sanitizer
// sees (a wrong result shape, an overlong message).
[[noreturn]] void fail(const char* what);

}  // namespace qffuzz
