/*
 * Turns one of four mutually exclusive clock options into signal settings, and later into the
 * sample rate a recording states. The options must be registered with addTo first, because the
 * other public methods read the option pointers it sets. Values stay as typed text until they are
 * needed, so messages can quote them exactly. applyTo fills the signal settings from which a model
 * is compiled, and statedSampleRate then reads those settings together with the compiled model's
 * output port.
 */
#include "cli/options/rate_options.h"

#include <cmath>
#include <cstdio>

#include "cli/options/model_options.h"
#include "engine/errors.h"
#include "quarnelflux/scheme_traits.h"

namespace qfcli {
namespace {

// Output samples a symbol: N, and 2N when the quadrature part is sent half a symbol late.
double outputSamplesPerSymbol(const qfengine::DialogParams& params) {
  return static_cast<double>(params.code(PARAM_SAMPLES_PER_SYMBOL)) *
         schemeTraits(params.code(PARAM_MOD_SCHEME)).periodsPerSymbol();
}

// What a period given to the option is the period of, in this frame setting.
std::string periodOf(const std::string& option, int32_t frameData) {
  // The comparison includes the dashes, which get_name() in notices() returns as part of the name.
  const bool output = option == "--output-sample-time";
  if (frameData == FRAME_SAMPLE_BASED) return output ? "one output sample" : "one input symbol";
  return output ? "a whole output frame" : "a whole input frame";
}

}  // namespace

void RateOptions::addTo(CLI::App& command, const std::string& group) {
  sampleTimeOption =
      command
          .add_option("--sample-time", sampleTime,
                      "the input's period in seconds, not a rate: frame-based, of a whole input "
                      "frame; sample-based, of one input symbol")
          ->type_name("T")
          ->default_str("1")
          ->group(group);
  outputSampleTimeOption =
      command
          .add_option("--output-sample-time", outputSampleTime,
                      "the output's period in seconds instead: frame-based, of a whole output "
                      "frame; sample-based, of one output sample; default: none")
          ->type_name("T")
          ->group(group);
  sampleRateOption =
      command
          .add_option("--sample-rate", sampleRate,
                      "output samples a second instead, which set the period of an output frame "
                      "(frame-based) or sample (sample-based); a SigMF recording states FS as "
                      "its sample rate; default: none")
          ->type_name("FS")
          ->group(group);
  symbolRateOption =
      command
          .add_option("--symbol-rate", symbolRate,
                      "symbols a second instead: --sample-rate RS times N (2N for OQPSK); "
                      "default: none")
          ->type_name("RS")
          ->group(group);
  const std::vector<CLI::Option*> all = {sampleTimeOption, outputSampleTimeOption, sampleRateOption,
                                         symbolRateOption};
  for (size_t i = 0; i < all.size(); ++i) {
    // CLI11 records an exclusion on both options, so visiting each pair once is enough: six calls
    // for the four options.
    for (size_t j = i + 1; j < all.size(); ++j) all[i]->excludes(all[j]);
  }
}

void RateOptions::applyTo(qfengine::SignalOptions& signal, const qfengine::DialogParams& params,
                          int32_t samplesPerBlockSample) const {
  // Set whichever option was given, because statedSampleRate multiplies by it when the clock came
  // from a period.
  signal.samplesPerOutputElement = samplesPerBlockSample;
  if (sampleRateOption->count() > 0) {
    signal.outputSampleRate = parsePositiveNumberOption("--sample-rate", sampleRate);
  } else if (symbolRateOption->count() > 0) {
    const double rate = parsePositiveNumberOption("--symbol-rate", symbolRate);
    // With N = 1, one period a symbol and a later stage making 8 samples of each, perSymbol is 8,
    // so 1000 symbols a second become 8000 samples a second. With two periods a symbol it is 16
    // and the rate 16000. A count that is zero or negative leaves the symbol rate unscaled, so the
    // stored rate stays positive.
    const double perSymbol = outputSamplesPerSymbol(params) * samplesPerBlockSample;
    // A count of samples the block refuses is the block's to report, when the model compiles.
    signal.outputSampleRate = perSymbol > 0.0 ? rate * perSymbol : rate;
    // Two finite factors can still overflow a double: 1e308 times 8 is infinite.
    if (!std::isfinite(*signal.outputSampleRate)) {
      throw qfengine::UsageError("--symbol-rate: \"" + symbolRate + "\" times " +
                                 std::to_string(static_cast<int64_t>(perSymbol)) +
                                 " output samples a symbol is not a finite sample rate");
    }
  } else if (outputSampleTimeOption->count() > 0) {
    signal.sampleTimePort = qfengine::SampleTimePort::output;
    signal.sampleTime = parseNumberOption("--output-sample-time", outputSampleTime);
  } else {
    // Also the path when no option was given: sampleTime then still holds its default "1", a
    // period of one second on the input.
    signal.sampleTimePort = qfengine::SampleTimePort::input;
    signal.sampleTime = parseNumberOption("--sample-time", sampleTime);
  }
}

bool RateOptions::given() const {
  // The counts are tested rather than the texts, because sampleTime is never empty by default.
  // Typing --sample-time 1 therefore counts as given, although the value equals the default.
  return sampleTimeOption->count() > 0 || outputSampleTimeOption->count() > 0 ||
         sampleRateOption->count() > 0 || symbolRateOption->count() > 0;
}

std::optional<double> RateOptions::statedSampleRate(const qfengine::SignalOptions& signal,
                                                    const qfengine::Model& model) const {
  // A rate is returned without going through the period, so no rounding of a reciprocal can alter
  // it.
  if (signal.outputSampleRate) return signal.outputSampleRate;
  if (!given()) return std::nullopt;
  const PortRecord& output = model.outputPort();
  // The port's rate counts the block's own elements, so it is multiplied by what the later stage
  // makes of each: 100 elements a second with 4 samples each state 400.
  const double rate = qfengine::elementsPerSecond(output) * signal.samplesPerOutputElement;
  // A period so short that its rate is beyond the largest double would be recorded as no
  // number at all.
  if (std::isnan(rate) && output.width > 0 && output.sampleTime > 0.0 &&
      std::isfinite(output.sampleTime)) {
    // Only a period can lead here, since a given rate has already returned, so choosing between
    // the two period options is enough to name the right one.
    const bool onOutput = outputSampleTimeOption->count() > 0;
    throw qfengine::UsageError(
        std::string(onOutput ? "--output-sample-time" : "--sample-time") + ": \"" +
        (onOutput ? outputSampleTime : sampleTime) +
        "\" is too short for a SigMF recording: its sample rate, in samples a second, would be "
        "infinite");
  }
  // A NaN left at this point comes from a port without a positive width or a positive finite
  // period, and means that no rate is stated.
  return std::isnan(rate) ? std::nullopt : std::optional<double>(rate);
}

std::vector<std::string> RateOptions::notices(int32_t frameData) const {
  std::vector<std::string> lines;
  for (const auto& [option, text] : {std::pair{sampleTimeOption, &sampleTime},
                                     std::pair{outputSampleTimeOption, &outputSampleTime}}) {
    if (option->count() == 0) continue;
    const std::string name = option->get_name();
    const double period = parseNumberOption(name, *text);
    // Written as a negated test so that NaN is skipped too, along with infinity and periods up to
    // and including 1. A period of 48000 gets a notice, 0.5 does not.
    if (!(period > 1.0 && std::isfinite(period))) continue;
    lines.push_back("qfmod: note: " + name + " " + *text + " is a time in seconds, the period of " +
                    periodOf(name, frameData) + ", not a rate; give --sample-rate " + *text +
                    " for " + *text + " output samples a second");
  }
  return lines;
}

void RateOptions::printNotices(int32_t frameData) const {
  for (const std::string& line : notices(frameData)) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace qfcli
