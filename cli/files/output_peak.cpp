/*
 * Compiles and starts a throwaway model, then scans its constellation table once after the start
 * and again after each tune, keeping the largest finite magnitude of a real or imaginary part.
 */
#include "cli/files/output_peak.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "quarnelflux/scheme_traits.h"

namespace qfcli {
namespace {

// The largest finite |re| or |im| of the constellation table.
double tablePeak(const qfengine::Model& model) {
  double peak = 0.0;
  for (double value : qfengine::builtConstellation(model).values) {
    if (std::isfinite(value)) peak = std::max(peak, std::fabs(value));
  }
  return peak;
}

}  // namespace

double outputPeak(std::shared_ptr<const qfengine::Module> module, qfengine::DialogParams params,
                  const qfengine::SignalOptions& signal, std::span<const qfengine::Tune> tunes) {
  if (schemeTraits(params.code(PARAM_MOD_SCHEME)).symbol == SchemeSymbol::phaseTurn) return 1.0;
  std::vector<const qfengine::Tune*> inRunOrder;
  for (const qfengine::Tune& tune : tunes) inRunOrder.push_back(&tune);
  // The sort is stable, so tunes of one step keep the order they were given in: steps 5, 2, 5 are
  // applied as 2, the first 5, the second 5.
  std::stable_sort(
      inRunOrder.begin(), inRunOrder.end(),
      [](const qfengine::Tune* a, const qfengine::Tune* b) { return a->step < b->step; });
  double peak = 0.0;
  try {
    auto model = qfengine::Model::compile(std::move(module), std::move(params), signal);
    model->start();
    peak = tablePeak(*model);
    for (const qfengine::Tune* tune : inRunOrder) {
      model->tune(tune->paramIndex, qfhost::copyArray(tune->value.get()));
      peak = std::max(peak, tablePeak(*model));
    }
  } catch (const qfengine::BlockError&) {
    // What the block refuses, the run itself reports; the peak so far stands.
  }
  // The result is above 0 in every case, so a caller can divide a full scale by it.
  return peak > 0.0 ? peak : 1.0;
}

}  // namespace qfcli
