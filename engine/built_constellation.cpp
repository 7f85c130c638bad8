/*
 * Checks that the model has a constellation work vector of doubles and returns a view of it. The
 * values are not copied, so they must not be used after the model's storage is gone.
 */
#include "engine/built_constellation.h"

#include "engine/errors.h"
#include "quarnelflux/work_vectors.h"

namespace qfengine {

BuiltConstellation builtConstellation(const Model& model) {
  const std::span<const WorkVectorRecord> vectors = model.workVectors();
  // The size test comes first because the others index the vector; a negative width would turn
  // into a huge count below.
  if (vectors.size() <= WORK_CONSTELLATION ||
      vectors[WORK_CONSTELLATION].dataTypeId != TYPE_DOUBLE ||
      vectors[WORK_CONSTELLATION].width < 0) {
    throw BlockError("The block declared no constellation work vector of doubles.");
  }
  const WorkVectorRecord& table = vectors[WORK_CONSTELLATION];
  BuiltConstellation result;
  result.complex = table.complex != 0;
  result.entries = table.width;
  const size_t count = static_cast<size_t>(table.width) * (result.complex ? 2 : 1);
  result.values = std::span<const double>(static_cast<const double*>(table.data), count);
  return result;
}

}  // namespace qfengine
