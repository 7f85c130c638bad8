// How a subcommand gives its model a clock: one of four options at most, a period
// (--sample-time on the input, --output-sample-time on the output) or a rate (--sample-rate,
// output samples a second, or --symbol-rate, symbols a second). A rate becomes the output's
// period exactly, and is the rate a recording states, as given. Any subcommand that builds a
// model adds these options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/signal_options.h"

namespace qfcli {

struct RateOptions {
  std::string sampleTime = "1";
  std::string outputSampleTime;
  std::string sampleRate;
  std::string symbolRate;
  CLI::Option* sampleTimeOption = nullptr;
  CLI::Option* outputSampleTimeOption = nullptr;
  CLI::Option* sampleRateOption = nullptr;
  CLI::Option* symbolRateOption = nullptr;

  // Registers the four options, each excluding the others, in the help group.
  void addTo(CLI::App& command, const std::string& group);

  // Puts the clock given into `signal`: a period and its port, or the output's rate. A
  // symbol rate is turned into output samples a second with the output samples a symbol
  // that `params` ask for, times `samplesPerBlockSample` when a stage after the block makes
  // that many of each of the block's (the block's N is then 1). Throws UsageError for a value
  // that is not a number and for a rate that is not positive and finite.
  void applyTo(qfengine::SignalOptions& signal, const qfengine::DialogParams& params,
               int32_t samplesPerBlockSample = 1) const;

  // Whether any of the four was given, rather than the default sample time.
  bool given() const;

  // The output samples a second that a recording states for the compiled model: the rate
  // given, as given; else, for a sample time given, the one its period makes (a stage after
  // the block included); else none.
  // Throws UsageError for a sample time so short that its rate is no finite number.
  std::optional<double> statedSampleRate(const qfengine::SignalOptions& signal,
                                         const qfengine::Model& model) const;

  // Lines for stderr once the command is known to be good: a sample time above a second,
  // most likely a rate typed as a time, said in the terms of the input's frame setting.
  std::vector<std::string> notices(int32_t frameData) const;
  // The notices, one line each on stderr.
  void printNotices(int32_t frameData) const;
};

}  // namespace qfcli
