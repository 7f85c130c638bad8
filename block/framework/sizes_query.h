// The command-line sizes query and the record it makes when no engine record is passed.
#pragma once

#include <cstdint>

#include "quarnelflux/block_record.h"

// Checks the arguments, takes the engine's record out of the second right-hand argument or
// makes one, fills the method slots, runs mdlConfigureSizes and stores the 38 x 1 sizes
// vector as element 0 of the left-hand list. Raises every failure through vekErrMsgTxt.
void sizesQuery(int nlhs, zyArray* plhs[], int nrhs, const zyArray* prhs[]);

// A zero-filled, sizes-only record whose parameters are the right-hand arguments from index
// 4 on. Its memory belongs to the host's call scope.
BlockRecord* createQueryRecord(int nrhs, const zyArray* prhs[]);

// setNumInputPorts / setNumOutputPorts of a record made by createQueryRecord; the context
// is that record.
int allocInputPorts(void* context, int32_t count);
int allocOutputPorts(void* context, int32_t count);
