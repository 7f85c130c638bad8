// A compiled, started model and the table it built, for the receiver's tests.
#pragma once

#include <complex>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "engine/sent_points.h"
#include "tests/engine/block_module.h"

namespace qftest {

struct StartedModel {
  std::unique_ptr<qfengine::Model> model;
  std::vector<std::complex<double>> points;  // what it sends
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
  started.points = qfengine::sentPoints(*started.model);
  return started;
}

}  // namespace qftest
