// Placeholder until this callback is built.
#include "framework/configuration.h"

void mdlConfigureSizes(BlockRecord*) {}
void mdlConfigureSampleTimes(BlockRecord*) {}
void mdlStart(BlockRecord*) {}
void zeroCrossingsUnsupported(BlockRecord*) {}
void varHitUnsupported(BlockRecord*) {}
