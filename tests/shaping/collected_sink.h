// A sink that keeps every sample written to it, for the shaping tests.
#pragma once

#include <span>
#include <vector>

#include "engine/sample_stream.h"

namespace qfshaping {

struct Collected : qfengine::SampleSink {
  void write(std::span<const double> interleaved) override {
    values.insert(values.end(), interleaved.begin(), interleaved.end());
  }
  std::vector<double> values;
};

}  // namespace qfshaping
