// FFTW plans made and destroyed on many threads at once: each transform still right, which
// an unguarded planner does not keep.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "shaping/fft_plan.h"

namespace {

TEST(FftPlan, PlansMadeOnManyThreadsAtOnceTransformRight) {
  constexpr int THREADS = 8;
  constexpr int PLANS = 200;
  std::vector<int> wrong(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < PLANS; ++i) {
        const size_t length = 16 + static_cast<size_t>((t * PLANS + i) % 97);
        qfshaping::FftPlan fft(length);
        // An impulse at sample 1 transforms to e^{-2 pi i k / length}.
        for (size_t n = 0; n < length; ++n) fft.buffer[n][0] = fft.buffer[n][1] = 0.0;
        fft.buffer[1][0] = 1.0;
        fft.run();
        for (size_t k = 0; k < length; ++k) {
          const double angle = -2.0 * M_PI * static_cast<double>(k) / static_cast<double>(length);
          if (std::abs(fft.buffer[k][0] - std::cos(angle)) > 1e-12 ||
              std::abs(fft.buffer[k][1] - std::sin(angle)) > 1e-12) {
            ++wrong[static_cast<size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < THREADS; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}

}  // namespace
