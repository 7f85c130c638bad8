// Placeholder until this callback is built.
#include "ports/port_sample_times.h"

void mdlSetInputPortSampleTime(BlockRecord*, int32_t, double, double) {}
void mdlSetOutputPortSampleTime(BlockRecord*, int32_t, double, double) {}
