/*
 * Finds the largest constellation component across a run's tunes by compiling and starting a model
 * of its own and applying the tunes, without running any steps.
 */
#include "cli/output_peak.h"

#include <algorithm>
#include <cmath>

#include "engine/errors.h"

namespace qfcli {
namespace {

// The largest finite |re| or |im| of the constellation table, work vector 0.
double tablePeak(const qfengine::Model& model) {
  const auto vectors = model.workVectors();
  // Returning 0 lets outputPeak fall back to 1.0 when no usable table exists.
  if (vectors.empty() || vectors[0].dataTypeId != TYPE_DOUBLE || vectors[0].width < 0) return 0.0;
  const WorkVectorRecord& table = vectors[0];
  const auto* values = static_cast<const double*>(table.data);
  // A complex element is two doubles, so a complex table of width 4 has 8 values to check.
  const size_t count = static_cast<size_t>(table.width) * (table.complex != 0 ? 2 : 1);
  double peak = 0.0;
  for (size_t i = 0; i < count; ++i) {
    if (std::isfinite(values[i])) peak = std::max(peak, std::fabs(values[i]));
  }
  return peak;
}

}  // namespace

double outputPeak(std::shared_ptr<const qfengine::Module> module, qfengine::DialogParams params,
                  const qfengine::SignalOptions& signal, std::vector<qfengine::Tune> tunes) {
  if (params.code(qfengine::DIALOG_MOD_SCHEME) == qfengine::SCHEME_CODE_DPSK) return 1.0;
  // Tunes build on one another, so they are applied in step order. The stable sort keeps tunes of
  // the same step in the order given.
  std::stable_sort(
      tunes.begin(), tunes.end(),
      [](const qfengine::Tune& a, const qfengine::Tune& b) { return a.step < b.step; });
  double peak = 0.0;
  try {
    auto model = qfengine::Model::compile(std::move(module), std::move(params), signal);
    model->start();
    peak = tablePeak(*model);
    for (qfengine::Tune& tune : tunes) {
      model->tune(tune.paramIndex, std::move(tune.value));
      peak = std::max(peak, tablePeak(*model));
    }
  } catch (const qfengine::BlockError&) {
    // What the block refuses, the run itself reports; the peak so far stands.
  }
  // A table of zeros, or a refusal before the first peak, also gives 1.0, so the result is always
  // positive.
  return peak > 0.0 ? peak : 1.0;
}

}  // namespace qfcli
