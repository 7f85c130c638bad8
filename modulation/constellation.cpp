// Placeholder until this callback is built.
#include "modulation/constellation.h"

void buildConstellation(BlockRecord*) {}
void mdlInitializeConditions(BlockRecord*) {}
void mdlProcessParameters(BlockRecord*) {}
