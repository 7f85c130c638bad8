// FFTW's in-place complex transform of one length, forward, with the buffer it is planned
// for: what the spectrum estimates fill, run and read.
#pragma once

#include <fftw3.h>

#include <cstddef>

namespace qfshaping {

struct FftPlan {
  explicit FftPlan(size_t length)
      : buffer(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * length))),
        plan(fftw_plan_dft_1d(static_cast<int>(length), buffer, buffer, FFTW_FORWARD,
                              FFTW_ESTIMATE)) {}
  ~FftPlan() {
    fftw_destroy_plan(plan);
    fftw_free(buffer);
  }
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  void run() { fftw_execute(plan); }

  fftw_complex* buffer;
  fftw_plan plan;
};

}  // namespace qfshaping
