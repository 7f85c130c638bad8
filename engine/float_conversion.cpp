#include "engine/float_conversion.h"

namespace qfengine {
namespace {

// The loop goes in blocks of a fixed count, which GCC vectorises at -O2 as well as at -O3 (at
// -O2 it vectorises only loops that need no scalar remainder); the last values go one at a time.
__attribute__((target_clones("avx2", "default"))) void roundToFloat(const double* in, size_t count,
                                                                    float* out) {
  constexpr size_t BLOCK = 16;
  size_t i = 0;
  for (; i + BLOCK <= count; i += BLOCK) {
    for (size_t j = 0; j < BLOCK; ++j) out[i + j] = static_cast<float>(in[i + j]);
  }
  for (; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

}  // namespace

void convertToFloat(std::span<const double> in, float* out) {
  roundToFloat(in.data(), in.size(), out);
}

}  // namespace qfengine
