// The real block module of this build, for end-to-end tests through the engine.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/options/dialog_param_text.h"
#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "engine/sample_stream.h"

namespace qftest {

// $QF_BUILD_DIR/lib/quarnelflux.so.
inline std::string blockModulePath() {
  const char* dir = std::getenv("QF_BUILD_DIR");
  // With the variable unset the path is "./lib/quarnelflux.so", relative to the directory the
  // tests run in.
  return std::string(dir != nullptr ? dir : ".") + "/lib/quarnelflux.so";
}

inline std::shared_ptr<const qfengine::Module> blockModule() {
  // A function-local static loads the module on the first call and shares it with every later
  // caller. If the load throws, the static stays uninitialized and the next call tries again.
  static std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(blockModulePath());
  return module;
}

// Parameters from option texts, e.g. {{"scheme", "psk"}, {"m-ary", "8"}}.
inline qfengine::DialogParams paramsOf(
    std::initializer_list<std::pair<const char*, const char*>> texts) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : texts) {
    // The name must be one findDialogParam knows, because its result is dereferenced directly.
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  return params;
}

inline std::unique_ptr<qfengine::Model> compileModel(
    std::initializer_list<std::pair<const char*, const char*>> texts,
    const qfengine::SignalOptions& signal = {}) {
  return qfengine::Model::compile(blockModule(), paramsOf(texts), signal);
}

class VectorSource : public qfengine::SampleSource {
 public:
  explicit VectorSource(std::vector<double> values) : values_(std::move(values)) {}
  bool readFrame(std::span<double> frame) override {
    if (next_ == values_.size()) return false;
    // The end is reported only on a frame boundary. A value count that is no multiple of the frame
    // size makes at() throw std::out_of_range: 5 values in frames of 4 fail on the second frame.
    for (double& value : frame) value = values_.at(next_++);
    return true;
  }

 private:
  std::vector<double> values_;
  size_t next_ = 0;
};

// Collects every step's output as complex pairs, and counts the steps.
class VectorSink : public qfengine::SampleSink {
 public:
  void write(std::span<const double> interleaved) override {
    // Copies the values, so they outlive the buffer the caller's span points into.
    values.insert(values.end(), interleaved.begin(), interleaved.end());
    ++steps;
  }
  std::vector<double> values;
  int steps = 0;
};

}  // namespace qftest
