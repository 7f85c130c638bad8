// Building a constellation table through the block's own callbacks, and reading it back.
#pragma once

#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include "block/constellation/constellation.h"
#include "block/rules/work_widths.h"
#include "support/test_block.h"

namespace qftest {

using Point = std::complex<double>;
using Override = std::pair<int, Param>;

// A block for `scheme` with M-ary number `m`, integer input of width 1 (so any M is a valid
// size), the defaults elsewhere and the given parameters replaced; its work vectors are
// declared and mdlInitializeConditions has run.
inline std::unique_ptr<TestBlock> builtBlock(int scheme, double m,
                                             std::vector<Override> overrides = {}) {
  auto block = std::make_unique<TestBlock>();
  block->setParam(PARAM_MOD_SCHEME, Param(scheme));
  block->setParam(PARAM_M_ARY, Param(m));
  block->setParam(PARAM_INPUT_TYPE, Param(INPUT_INTEGER));
  for (auto& [index, value] : overrides) block->setParam(index, value);
  block->setInputDims({1});
  if (block->declareWorkVectors()) mdlInitializeConditions(block->record());
  return block;
}

inline std::vector<Point> complexTable(TestBlock& block) {
  const double* data = block.work<double>(WORK_CONSTELLATION);
  std::vector<Point> points;
  for (int i = 0; i < block.workWidth(WORK_CONSTELLATION); ++i) {
    points.emplace_back(data[2 * i], data[2 * i + 1]);
  }
  return points;
}

inline std::vector<double> realTable(TestBlock& block) {
  const double* data = block.work<double>(WORK_CONSTELLATION);
  return std::vector<double>(data, data + block.workWidth(WORK_CONSTELLATION));
}

}  // namespace qftest
