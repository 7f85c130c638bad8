// The constellation table as the block built it into its work vector, for the front ends
// that show it (qfmod's constellation and plot, the Python package's Modulator.constellation).
#pragma once

#include <cstdint>
#include <span>

#include "engine/model.h"

namespace qfengine {

struct BuiltConstellation {
  bool complex = false;            // points as interleaved re, im; else one real per entry
  int32_t entries = 0;             // the vector's width
  std::span<const double> values;  // entries doubles, twice that when complex
};

// The table of a compiled model, as it stands. Throws BlockError when the block declared no
// constellation work vector of doubles.
BuiltConstellation builtConstellation(const Model& model);

}  // namespace qfengine
