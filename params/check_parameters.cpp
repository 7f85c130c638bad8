// Placeholder until this callback is built.
#include "params/check_parameters.h"

void mdlCheckParameters(BlockRecord*) {}
