// The options shared by every subcommand that builds a model: the twelve model
// parameters and the signal options, with one default each (M is 4 for OQPSK unless given).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/options/rate_options.h"
#include "engine/dialog_param_rows.h"
#include "engine/signal_options.h"

namespace qfcli {

struct ModelOptions {
  std::array<std::string, NUM_DIALOG_PARAMS> params;
  std::array<CLI::Option*, NUM_DIALOG_PARAMS> paramOptions{};
  CLI::Option* frameBased = nullptr;
  CLI::Option* sampleBased = nullptr;
  CLI::Option* frameUnresolved = nullptr;
  CLI::Option* inputDimsOption = nullptr;
  CLI::Option* outputDimsOption = nullptr;
  std::string inputDims;
  std::string outputDims;
  RateOptions rates;
  std::string offset = "0";

  // Registers the options on the subcommand; the values land in this object.
  void addTo(CLI::App& command);
  // The twelve model parameters alone, for a subcommand that lays out the signal itself.
  void addParametersTo(CLI::App& command);
  // What the options describe. Throws qfengine::UsageError for a value that cannot be read.
  qfengine::DialogParams dialogParams() const;
  // The signal options, for the model of these `values` (a symbol rate asks for their
  // samples a symbol).
  // A stage after the block that makes `samplesPerBlockSample` samples of each of the
  // block's counts in a rate given.
  qfengine::SignalOptions signalOptions(const qfengine::DialogParams& values,
                                        int32_t samplesPerBlockSample = 1) const;

 private:
  void addSignalTo(CLI::App& command);
};

// A number read whole as strtod reads it, for the option named in the message.
double parseNumberOption(const std::string& option, const std::string& text);

// A positive finite number, for the option named in the message.
double parsePositiveNumberOption(const std::string& option, const std::string& text);

// A whole decimal number from 0 to 2^64 - 1, for the option named in the message.
uint64_t parseWholeNumberOption(const std::string& option, const std::string& text);

// The value of dialog parameter `index` given as `text` to `option` (its --name, or the
// --tune text): a code name or an array literal. An unknown code name is refused with the
// names the parameter takes. Throws UsageError.
qfhost::ArrayPtr parseDialogParamOption(int index, const std::string& option,
                                        const std::string& text);

}  // namespace qfcli
