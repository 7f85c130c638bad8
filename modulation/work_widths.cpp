// Placeholder until this callback is built.
#include "modulation/work_widths.h"

void mdlSetWorkWidths(BlockRecord*) {}
