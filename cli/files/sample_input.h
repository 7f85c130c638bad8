// The samples that demodulate and channel read, and the model that sent them: a file of
// samples in one of modulate's sample formats with the model options that describe it, or a
// SigMF recording, which brings its own model, format and scale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/options/model_options.h"
#include "cli/options/pulse_options.h"
#include "engine/model.h"
#include "engine/sample_reader.h"
#include "recording/files.h"
#include "recording/sigmf_reader.h"

namespace qfcli {

struct SampleInputOptions {
  ModelOptions model;
  std::string input = "-";
  std::string format;
  std::string scale;
  CLI::Option* formatOption = nullptr;
  CLI::Option* scaleOption = nullptr;

  // Registers the model options, INPUT (also --input), --input-format and --scale.
  void addTo(CLI::App& command);
};

// Which model of the samples a command compiles.
enum class InputModel : uint8_t {
  samples,   // the model at the samples' own rate
  receiver,  // the one a receiver decides by: with a pulse, the block's at one sample a symbol
};

struct SampleInput {
  qfrecording::OpenFile file;
  std::optional<qfrecording::Recording> recording;  // when the input is a SigMF recording
  qfengine::SignalOptions signal;
  std::unique_ptr<qfengine::Model> model;  // compiled and started: its table is built
  const qfengine::SampleFormat* format = nullptr;
  double scale = 1.0;  // what an integer format's parts were multiplied by
  std::unique_ptr<qfengine::StreamSampleReader> reader;
  // A shaped signal's pulse stage, and whether the samples end with the filter's tail.
  std::optional<qfshaping::Shaping> shaping;
  bool flushed = false;
};

// Throws UsageError, ModuleError or BlockError. `pulse`, when given, names the pulse of a
// file of samples (a recording brings its own, and refuses pulse options).
SampleInput openSampleInput(const std::string& modulePath, const SampleInputOptions& options,
                            const PulseOptions* pulse = nullptr,
                            InputModel which = InputModel::samples);

// Reads whole symbols of `samplesPerSymbol` samples into `buffer` (interleaved), as many as
// it holds or as are left; returns the doubles read. Throws UsageError when the input ends
// part-way through a symbol.
size_t readSymbols(SampleInput& input, size_t samplesPerSymbol, std::span<double> buffer);

}  // namespace qfcli
