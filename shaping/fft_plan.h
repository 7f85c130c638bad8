// FFTW's in-place complex transform of one length, forward, with the buffer it is planned
// for: what the spectrum estimates fill, run and read.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <mutex>

#include "shaping/fft_planner.h"

namespace qfshaping {

struct FftPlan {
  explicit FftPlan(size_t length)
      : buffer(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * length))) {
    const std::lock_guard<std::mutex> hold(fftPlannerLock());
    plan = fftw_plan_dft_1d(static_cast<int>(length), buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
  }
  ~FftPlan() {
    {
      const std::lock_guard<std::mutex> hold(fftPlannerLock());
      fftw_destroy_plan(plan);
    }
    fftw_free(buffer);
  }
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  void run() { fftw_execute(plan); }

  fftw_complex* buffer;
  fftw_plan plan = nullptr;
};

}  // namespace qfshaping
