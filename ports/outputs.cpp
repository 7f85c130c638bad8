// Placeholder until this callback is built.
#include "ports/outputs.h"

void mdlComputeOutputs(BlockRecord*, int32_t) {}
