// A model as a shaped run compiles it, at one sample a symbol, with its pulse stage, for the
// chains' tests.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "cli/options/model_options.h"
#include "engine/model.h"
#include "shaping/shaped_model.h"
#include "tests/engine/block_module.h"
#include "tests/receiver/model_fixture.h"

namespace qftest {

inline qfengine::DialogParams paramsOf(const OptionTexts& options) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : options) {
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  return params;
}

inline qfshaping::Pulse rrc() {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::rrc;
  return pulse;
}

struct Shaped {
  std::unique_ptr<qfengine::Model> model;
  std::optional<qfshaping::Shaping> shaping;
};

// Compiled, not started.
inline Shaped compileShaped(const OptionTexts& options, const qfshaping::Pulse& pulse = rrc()) {
  qfengine::DialogParams params = paramsOf(options);
  Shaped shaped;
  shaped.shaping = qfshaping::shapeModel(pulse, params);
  shaped.model = qfengine::Model::compile(blockModule(), std::move(params), {});
  return shaped;
}

}  // namespace qftest
