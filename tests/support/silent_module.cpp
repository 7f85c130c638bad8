// A block module whose entry returns without a result and without a message, as a faulty
// block might: what the engine must not take for success.
#include "quarnelflux/entry.h"

void vekFunction(int, zyArray*[], int, const zyArray*[]) {}
