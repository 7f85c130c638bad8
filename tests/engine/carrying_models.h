// Models whose state carries from step to step, for tests that run one model two ways and
// compare the bytes: 16-QAM frames, DPSK frames (the phase), sample-based OQPSK (the delay
// and the sample held between input hits).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "tests/engine/block_module.h"

namespace qftest {

struct ModelCase {
  const char* name;
  std::function<std::unique_ptr<qfengine::Model>()> compile;
  uint32_t valueBound;  // the input values are drawn below it: 2 for bits
};

inline std::vector<ModelCase> carryingModels() {
  qfengine::SignalOptions frame;
  frame.inputDims = qfengine::PortShape{{64}};
  qfengine::SignalOptions dpskFrame;
  dpskFrame.inputDims = qfengine::PortShape{{5}};
  qfengine::SignalOptions sample;
  sample.frameData = FRAME_SAMPLE_BASED;
  return {
      {"16-QAM frames",
       [=] {
         return compileModel({{"samples-per-symbol", "8"}}, frame);
       },
       2},
      {"DPSK frames",
       [=] {
         return compileModel({{"scheme", "dpsk"},
                              {"m-ary", "4"},
                              {"input-type", "integer"},
                              {"samples-per-symbol", "2"}},
                             dpskFrame);
       },
       4},
      {"OQPSK sample-based",
       [=] {
         return compileModel({{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}},
                             sample);
       },
       2},
  };
}

}  // namespace qftest
