/*
 * Opens a file of samples: settles which model, sample format and scale apply, compiles and starts
 * the model and attaches a reader. A recording that states a model supplies it, and the options
 * may only agree with it; otherwise the options supply the model, with the rate of a recording
 * checked against them or turned into samples per symbol. Shaping then works on a copy of the
 * parameters, and the default scale needs the outcome of both, so the order of steps in
 * openSampleInput matters. readSymbols afterwards pulls samples through the reader and insists on
 * whole symbols.
 */
#include "cli/files/sample_input.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/files/output_peak.h"
#include "cli/options/sample_format_text.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "quarnelflux/scheme_traits.h"
#include "recording/sigmf_keys.h"
#include "shaping/shaped_model.h"

namespace qfcli {
namespace {

// Ten significant digits keep messages short: 1e6 prints as 1000000. The longest such text, with
// sign and exponent, fits the buffer.
std::string numberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Looks at whether an option was given, not at its value, so one that merely repeats a default
// still counts.
bool modelOptionGiven(const ModelOptions& model) {
  for (const CLI::Option* option : model.paramOptions) {
    if (option->count() > 0) return true;
  }
  for (const CLI::Option* option : {model.frameBased, model.sampleBased, model.frameUnresolved,
                                    model.inputDimsOption, model.outputDimsOption}) {
    if (option->count() > 0) return true;
  }
  return model.rates.given();
}

// Whether two parameter values hold the same numbers, NaN matching NaN, whatever their
// shape (a list is recorded as a row).
bool sameValues(const zyArray* a, const zyArray* b) {
  // Comparing the counts first keeps the loop inside both arrays. A 1x3 row and a 3x1 column
  // holding 1, 2, 3 match.
  const size_t count = zyGetNumberOfElements(a);
  if (count != zyGetNumberOfElements(b)) return false;
  const double* x = zyGetPr(a);
  const double* y = zyGetPr(b);
  for (size_t i = 0; i < count; ++i) {
    if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
  }
  return true;
}

// The recorded value of an extension field as the metadata writes it, for a message.
std::string recordedText(const qfrecording::Recording& recording, std::string_view name) {
  // The last argument turns parse exceptions off: unreadable text gives a value that is no object,
  // so the message says "none" and a JSON error does not displace the contradiction being
  // reported.
  const nlohmann::json metadata = nlohmann::json::parse(recording.metadataText, nullptr, false);
  const std::string key = qfrecording::sigmfKey(name);
  if (!metadata.is_object() || !metadata.contains("global") || !metadata["global"].contains(key)) {
    return "none";
  }
  const nlohmann::json& value = metadata["global"][key];
  return (value.is_number() ? numberText(value.get<double>()) : value.dump()) + " (" + key + ")";
}

[[noreturn]] void refuseContradiction(const SampleInputOptions& options, const CLI::Option* option,
                                      const std::string& given, const std::string& stated) {
  throw qfengine::UsageError(option->get_name() + " " + given + ": " + options.input + " states " +
                             stated +
                             "; a recording brings its own model: give no option that "
                             "contradicts it");
}

// The model options given beside a recording that states its model: each parameter and
// pulse option must say what the recording says; the signal's options are its own alone.
void refuseContradictions(const SampleInputOptions& options, const PulseOptions* pulse,
                          const qfrecording::Recording& recording) {
  // The recording must hold a model here; openSampleInput checks that before it calls.
  const qfrecording::RecordedModel& model = *recording.model;
  const ModelOptions& given = options.model;
  const auto rows = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    const CLI::Option* option = given.paramOptions[i];
    // Only options that were given are checked, so a default that differs from the recording is no
    // contradiction.
    if (option->count() == 0) continue;
    const qfhost::ArrayPtr value = parseDialogParamOption(i, option->get_name(), given.params[i]);
    if (!sameValues(value.get(), model.params.get(i))) {
      refuseContradiction(options, option, given.params[i],
                          recordedText(recording, rows[i].option));
    }
  }
  // A recording that states no rate takes one: nothing it says is contradicted.
  const bool rated = recording.sampleRate.has_value();
  for (const CLI::Option* option :
       {given.frameBased, given.sampleBased, given.frameUnresolved, given.inputDimsOption,
        given.outputDimsOption, given.rates.sampleTimeOption, given.rates.outputSampleTimeOption,
        given.rates.sampleRateOption, given.rates.symbolRateOption}) {
    const bool rate =
        option == given.rates.sampleRateOption || option == given.rates.symbolRateOption;
    // The options other than the two rates are refused whatever their value, even one that agrees.
    // The two rates pass when the recording states none, and openSampleInput applies them.
    if (option->count() > 0 && (rated || !rate)) {
      throw qfengine::UsageError(options.input +
                                 ": a SigMF recording brings its own signal "
                                 "options and rate; give no " +
                                 option->get_name());
    }
  }
  if (pulse == nullptr) return;
  const bool pulseGiven = pulse->pulseOption->count() > 0 || pulse->rolloffOption->count() > 0 ||
                          pulse->btOption->count() > 0 || pulse->spanOption->count() > 0;
  if (!pulseGiven) return;
  // The options name the recording's shape unless --pulse says otherwise.
  PulseOptions asked = *pulse;
  if (asked.pulseOption->count() == 0) asked.pulse = qfshaping::pulseName(model.pulse.shape);
  const qfshaping::Pulse read = asked.read();
  if (read.shape != model.pulse.shape) {
    refuseContradiction(options, pulse->pulseOption, pulse->pulse,
                        recordedText(recording, "pulse"));
  }
  // Each remaining field is compared only when its own option was given, so --pulse alone need not
  // come with the recording's roll-off.
  if (pulse->rolloffOption->count() > 0 && read.rolloff != model.pulse.rolloff) {
    refuseContradiction(options, pulse->rolloffOption, pulse->rolloff,
                        recordedText(recording, "rolloff"));
  }
  if (pulse->btOption->count() > 0 && read.bt != model.pulse.bt) {
    refuseContradiction(options, pulse->btOption, pulse->bt, recordedText(recording, "bt"));
  }
  if (pulse->spanOption->count() > 0 && qfshaping::spanOf(read) != qfshaping::spanOf(model.pulse)) {
    refuseContradiction(options, pulse->spanOption, pulse->span, recordedText(recording, "span"));
  }
}

// A recording of another tool states its samples' rate (core:sample_rate) but no model: a
// symbol rate given gives the samples a symbol, and a sample rate given must be its own.
void applyRecordedRate(const SampleInputOptions& options, const qfrecording::Recording& recording,
                       qfengine::DialogParams& params) {
  const RateOptions& rates = options.model.rates;
  // Called only for a rate option that was given, so a recording without a rate is refused only
  // when something has to be measured against it.
  const auto stated = [&](const std::string& option) {
    if (!recording.sampleRate) {
      throw qfengine::UsageError(option + ": " + options.input +
                                 " states no sample rate (core:sample_rate); give "
                                 "--samples-per-symbol");
    }
    return *recording.sampleRate;
  };
  if (rates.sampleRateOption->count() > 0) {
    const double given = parsePositiveNumberOption("--sample-rate", rates.sampleRate);
    const double rate = stated("--sample-rate");
    // The comparison is exact: 1e6 matches a stated 1000000, but 999999.999 does not.
    if (given != rate) {
      throw qfengine::UsageError("--sample-rate " + rates.sampleRate + ": " + options.input +
                                 " states " + numberText(rate) + " (core:sample_rate)");
    }
  }
  // A sample rate alone only has to agree and changes no parameter; the symbol rate is what sets
  // the samples per symbol.
  if (rates.symbolRateOption->count() == 0) return;
  const double symbolRate = parsePositiveNumberOption("--symbol-rate", rates.symbolRate);
  const double sampleRate = stated("--symbol-rate");
  // A shaped OQPSK signal has 2N samples a symbol too: N a half period.
  const double periods = schemeTraits(params.code(PARAM_MOD_SCHEME)).periodsPerSymbol();
  // With 1000000 samples and 250000 symbols a second, n is 4 at one period a symbol and 2 at two
  // periods.
  const double n = sampleRate / (symbolRate * periods);
  const double whole = std::round(n);
  // The tolerance is relative, to allow for a rate typed with limited digits: at 1000000 samples a
  // second and one period, 333333.3333 gives 3.0000000003 and passes as 3, while 333333 gives
  // 3.000003 and is refused. Negating the whole condition makes a NaN fail as well.
  if (!(whole >= 1.0 && std::abs(n - whole) <= 1e-9 * whole && whole < 1e9)) {
    throw qfengine::UsageError("--symbol-rate " + rates.symbolRate + ": " + options.input + "'s " +
                               numberText(sampleRate) +
                               " samples a second make no whole number of samples a symbol (" +
                               numberText(n) + ")");
  }
  // Both options may be given as long as they agree.
  if (options.model.paramOptions[PARAM_SAMPLES_PER_SYMBOL]->count() > 0 &&
      params.first(PARAM_SAMPLES_PER_SYMBOL) != whole) {
    throw qfengine::UsageError("--samples-per-symbol " +
                               options.model.params[PARAM_SAMPLES_PER_SYMBOL] + ": --symbol-rate " +
                               rates.symbolRate + " makes " + numberText(whole) + " of " +
                               options.input + "'s samples a symbol");
  }
  // The rounded number is stored, so the small remainder of the division does not reach the model.
  params.set(PARAM_SAMPLES_PER_SYMBOL, qfhost::makeScalar(whole));
}

}  // namespace

// The options write into this object's members, so it must stay in place until the command line
// has been parsed.
void SampleInputOptions::addTo(CLI::App& command) {
  model.addTo(command);
  const std::string group = "Input";
  command
      .add_option("INPUT,--input", input,
                  "the samples, - for standard input; a SigMF recording qfmod wrote "
                  "(NAME.sigmf-data or NAME.sigmf-meta) brings its own model, format and "
                  "scale, and takes no model option that contradicts it; one of another tool "
                  "(core: keys only) brings its format and rate, and takes the model options; "
                  "default: standard input")
      ->type_name("FILE")
      ->group(group);
  // The option pointers are kept because count() tells an option left out from one that was given;
  // without that, the recording's format and scale could not serve as defaults.
  formatOption =
      command
          .add_option("--input-format", format,
                      "the samples' format, as modulate --format writes it: " + formatChoices() +
                          "; default: text, or the recording's")
          ->type_name("FORMAT")
          ->group(group);
  scaleOption = command
                    .add_option("--scale", scale,
                                "what " + integerFormatNames() +
                                    " parts were multiplied by; default: the recording's, "
                                    "else what modulate takes by default for the same model")
                    ->type_name("S")
                    ->group(group);
}

// A null pulse means the caller has no pulse options to check or apply; the pulse of a recording
// that states its model is used even then.
SampleInput openSampleInput(const std::string& modulePath, const SampleInputOptions& options,
                            const PulseOptions* pulse, InputModel which) {
  SampleInput opened;
  // The name alone decides; any other input is read as plain samples described by the options.
  const bool recorded = qfrecording::isSigmfName(options.input);
  // The metadata is read once; each model compiled below takes a copy of its parameters.
  qfengine::DialogParams params;
  std::optional<qfshaping::Pulse> recordedPulse;
  if (recorded) {
    opened.recording = qfrecording::readRecording(options.input, qfrecording::ModelNeed::optional);
    opened.format = opened.recording->format;
  }
  if (opened.recording && opened.recording->model) {
    // A recording qfmod or the Python package wrote brings its own model: options may only
    // repeat it.
    const qfrecording::RecordedModel& model = *opened.recording->model;
    refuseContradictions(options, pulse, *opened.recording);
    params = model.params;
    opened.signal = model.signal;
    const RateOptions& rates = options.model.rates;
    // A rate option gets this far only when the recording states no rate, since
    // refuseContradictions has thrown otherwise.
    if (rates.sampleRateOption->count() > 0 || rates.symbolRateOption->count() > 0) {
      rates.applyTo(opened.signal, params, opened.signal.samplesPerOutputElement);
    }
    recordedPulse = model.pulse;
    opened.flushed = model.flushed;
  } else {
    // Without this check the default parameters would be applied to samples they may not describe.
    // One model option, or --pulse, is enough to pass.
    if (opened.recording && !modelOptionGiven(options.model) &&
        (pulse == nullptr || pulse->pulseOption->count() == 0)) {
      throw qfengine::UsageError(
          options.input +
          ": states no model (no quarnelflux: fields, as a recording of another tool): give "
          "the model options it was sent with, such as --scheme, --m-ary, "
          "--samples-per-symbol or --symbol-rate, and --pulse");
    }
    params = options.model.dialogParams();
    // This has to come before signalOptions, which is given the parameters that --symbol-rate may
    // just have changed.
    if (opened.recording) applyRecordedRate(options, *opened.recording, params);
    opened.signal = options.model.signalOptions(params);
    if (!opened.recording) opened.format = &qfengine::defaultSampleFormat();
  }
  // A format given here replaces the recording's, and also decides below that the data file is
  // opened directly.
  if (options.formatOption->count() > 0) {
    opened.format = qfengine::findSampleFormat(options.format);
    if (opened.format == nullptr) {
      throw qfengine::UsageError("--input-format: \"" + options.format + "\" is not " +
                                 formatChoices());
    }
  }
  // The block model behind a shaped signal: the same parameters at one sample a symbol.
  qfengine::DialogParams blockParams = params;
  if (recordedPulse) {
    try {
      // The shaping is given the copy, so params keeps the model as stated for the compile and the
      // peak below. A pulse that is turned down becomes a usage error naming the recording it came
      // from.
      opened.shaping = qfshaping::shapeModel(*recordedPulse, blockParams);
    } catch (const std::invalid_argument& error) {
      throw qfengine::UsageError(options.input + ": " + error.what());
    }
  } else if (pulse != nullptr) {
    opened.shaping = pulse->shape(blockParams);
  }
  std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(modulePath);
  // Only a receiver of a shaped signal runs the block model; every other case compiles the full
  // parameters.
  const bool blockRate = which == InputModel::receiver && opened.shaping;
  opened.model = qfengine::Model::compile(module, blockRate ? blockParams : params, opened.signal);
  opened.model->start();
  if (qfengine::isIntegerFormat(*opened.format)) {
    if (options.scaleOption->count() > 0) {
      opened.scale = parsePositiveNumberOption("--scale", options.scale);
    } else if (opened.recording && opened.recording->scale) {
      opened.scale = *opened.recording->scale;
    } else {
      // As modulate scales by default: room for the filter's largest gain.
      const double gain = opened.shaping ? opened.shaping->peakGain() : 1.0;
      // For a full scale of 127, a gain of 1.25 and a peak of 1 the scale is 101.6. The empty list
      // of tunes makes the peak that of the initial constellation alone.
      opened.scale =
          opened.format->fullScale / (gain * outputPeak(module, params, opened.signal, {}));
    }
  }
  if (opened.recording && options.formatOption->count() == 0) {
    qfrecording::RecordedSamples samples =
        qfrecording::openRecordedSamples(*opened.recording, opened.scale);
    opened.file = std::move(samples.file);
    opened.reader = std::move(samples.reader);
  } else {
    // For a recording the data path is opened, as INPUT may have named the metadata file instead.
    opened.file =
        qfrecording::openInputFile(opened.recording ? opened.recording->paths.data : options.input);
    // The reader is handed the stream that opened.file holds, so the file is opened first and both
    // are returned together.
    opened.reader = std::make_unique<qfengine::StreamSampleReader>(
        opened.file.file.get(), *opened.format, opened.file.label, opened.scale);
  }
  return opened;
}

size_t readSymbols(SampleInput& input, size_t samplesPerSymbol, std::span<double> buffer) {
  // A read may bring fewer values than asked for, so the loop goes on until the buffer is full or
  // a read brings none, which marks the end.
  size_t filled = 0;
  while (filled < buffer.size()) {
    const size_t got = input.reader->read(buffer.subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  // A sample is two doubles. At 4 samples a symbol a symbol is 8 doubles, so 22 doubles leave 6,
  // which is reported as 3 samples into a symbol. The buffer must itself hold whole symbols, or a
  // full one would raise this error in mid-stream, and samplesPerSymbol must be at least 1 for the
  // remainder to exist.
  const size_t symbolDoubles = 2 * samplesPerSymbol;
  if (filled % symbolDoubles != 0) {
    throw qfengine::UsageError(input.file.label + ": ends " +
                               std::to_string(filled % symbolDoubles / 2) +
                               " samples into a symbol of " + std::to_string(samplesPerSymbol));
  }
  return filled;
}

}  // namespace qfcli
