// FFTW's planner, and its destroying of plans, are not safe from two threads at once: every
// plan the libraries make or destroy, in any precision, is made or destroyed under this one
// lock, so that receivers and estimates may be built on separate threads.
#pragma once

#include <mutex>

namespace qfshaping {

std::mutex& fftPlannerLock();

}  // namespace qfshaping
