#include "engine/float_conversion.h"

namespace qfengine {
namespace {

__attribute__((target_clones("avx2", "default"))) void roundToFloat(const double* in, size_t count,
                                                                    float* out) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

}  // namespace

void convertToFloat(std::span<const double> in, float* out) {
  roundToFloat(in.data(), in.size(), out);
}

}  // namespace qfengine
