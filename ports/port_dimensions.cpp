// Placeholder until this callback is built.
#include "ports/port_dimensions.h"

void mdlSetInputPortDimensionInfo(BlockRecord*, int32_t, const DimsInfo*) {}
void mdlSetOutputPortDimensionInfo(BlockRecord*, int32_t, const DimsInfo*) {}
