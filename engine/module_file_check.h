// A look at a block module file before dlopen maps it. dlopen trusts the file's headers: a
// file cut short (a copy that stopped part-way) is mapped past its end and kills the
// process with SIGBUS, so such a file is refused first, with a message that says why.
#pragma once

#include <string>

namespace qfengine {

// Throws ModuleFileError "Cannot load block module PATH: reason" unless the file is a
// regular ELF shared object of this machine whose program headers, loadable segments and
// section table lie inside the file. A file that cannot be opened is left to dlopen, whose
// message says why.
void checkModuleFile(const std::string& path);

}  // namespace qfengine
