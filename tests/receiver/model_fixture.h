// A compiled, started model and the table it built, for the receiver's tests.
#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "engine/built_constellation.h"
#include "engine/model.h"
#include "tests/engine/block_module.h"

namespace qftest {

struct StartedModel {
  std::unique_ptr<qfengine::Model> model;
  std::vector<std::complex<double>> points;  // the table, real entries as (value, 0)
};

using OptionTexts = std::vector<std::pair<const char*, const char*>>;

inline StartedModel startedModel(const OptionTexts& texts) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : texts) {
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  StartedModel started{qfengine::Model::compile(blockModule(), std::move(params), {}), {}};
  started.model->start();
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(*started.model);
  for (int32_t i = 0; i < table.entries; ++i) {
    started.points.emplace_back(table.complex ? table.values[2 * i] : table.values[i],
                                table.complex ? table.values[2 * i + 1] : 0.0);
  }
  return started;
}

}  // namespace qftest
