// A block set up as at simulation start for the mapper and the output callback, and buffers
// with sentinels around them that show any read or write outside a vector.
#pragma once

#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "block/constellation/constellation.h"
#include "block/rules/work_widths.h"
#include "support/test_block.h"

namespace qftest {

using Point = std::complex<double>;

struct MappingSetup {
  int32_t scheme = SCHEME_QAM;
  double m = 16;
  int32_t inputType = INPUT_BIT;
  int32_t width = 4;  // input port width
  int32_t frameData = FRAME_BASED;
  std::vector<std::pair<int, Param>> overrides = {};
};

// Parameters set, the input port shaped, the work vectors declared zero-filled and the
// table built by mdlInitializeConditions.
inline std::unique_ptr<TestBlock> mappingBlock(const MappingSetup& setup) {
  auto block = std::make_unique<TestBlock>();
  block->setParam(PARAM_MOD_SCHEME, Param(setup.scheme));
  block->setParam(PARAM_M_ARY, Param(setup.m));
  block->setParam(PARAM_INPUT_TYPE, Param(setup.inputType));
  block->setParam(PARAM_POWER_TYPE, Param(POWER_MIN_DISTANCE));
  for (const auto& [index, value] : setup.overrides) block->setParam(index, value);
  block->input().frameData = setup.frameData;
  block->setInputDims({setup.width});
  if (block->declareWorkVectors()) mdlInitializeConditions(block->record());
  return block;
}

// Entries 0..count-1 of a complex work vector.
inline std::vector<Point> complexEntries(TestBlock& block, int index, int32_t count) {
  const double* data = block.work<double>(index);
  std::vector<Point> points;
  for (int32_t i = 0; i < count; ++i) points.emplace_back(data[2 * i], data[2 * i + 1]);
  return points;
}

inline std::vector<Point> symbolsOf(TestBlock& block) {
  return complexEntries(block, WORK_SYMBOLS, block.workWidth(WORK_SYMBOLS));
}

inline std::vector<Point> delayedOf(TestBlock& block) {
  return complexEntries(block, WORK_DELAYED_SYMBOLS, block.workWidth(WORK_DELAYED_SYMBOLS));
}

inline Point tablePoint(TestBlock& block, int32_t index) {
  const double* data = block.work<double>(WORK_CONSTELLATION);
  return {data[2 * index], data[2 * index + 1]};
}

// `inner` doubles with `margin` sentinel doubles on either side; a sentinel that changed was
// written, and a sentinel that turns up in a result was read.
class GuardedDoubles {
 public:
  static constexpr double SENTINEL = -12345.678;
  static constexpr size_t MARGIN = 64;

  explicit GuardedDoubles(size_t inner, double fill = 0.0)
      : storage_(inner + 2 * MARGIN, SENTINEL), inner_(inner) {
    for (size_t i = 0; i < inner; ++i) storage_[MARGIN + i] = fill;
  }
  double* data() { return storage_.data() + MARGIN; }
  bool sentinelsIntact() const {
    for (size_t i = 0; i < storage_.size(); ++i) {
      bool inside = i >= MARGIN && i < MARGIN + inner_;
      if (!inside && storage_[i] != SENTINEL) return false;
    }
    return true;
  }

 private:
  std::vector<double> storage_;
  size_t inner_;
};

// Moves a declared complex work vector into a guarded buffer holding its current contents.
inline void guardWorkVector(TestBlock& block, int index, GuardedDoubles& guarded) {
  WorkVectorRecord& vector = block->workVectors[index];
  const size_t doubles = static_cast<size_t>(vector.width) * (vector.complex ? 2 : 1);
  const double* old = static_cast<const double*>(vector.data);
  for (size_t i = 0; i < doubles; ++i) guarded.data()[i] = old[i];
  vector.data = guarded.data();
}

}  // namespace qftest
