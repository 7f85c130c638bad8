/*
 * Turns a modulate command into a ModulatePlan, or throws before an output is touched.
 * planModulate fills the plan step by step, and later steps read what earlier ones left there. The
 * pulse and model parameters come first, then the output options, the tunes and the input, which
 * is compared with the output names. Only then is the module loaded and the model compiled. The
 * default scale, the input's preparation and the recording's metadata come last, since they need
 * the compiled model or the module.
 */
#include "cli/commands/modulate_plan.h"

#include <unistd.h>

#include <cstdio>

#include "cli/files/output_peak.h"
#include "cli/options/model_options.h"
#include "cli/options/sample_format_text.h"
#include "cli/options/tune_option.h"
#include "cli/pictures/plot_title.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "engine/sample_quantizer.h"
#include "engine/symbol_alphabet.h"
#include "recording/files.h"
#include "recording/sigmf_keys.h"
#include "recording/sigmf_writer.h"
#include "shaping/pulse_record.h"

namespace qfcli {
namespace {

// The output options resolved together, because each depends on the others. An empty scale means
// --scale was not given: planModulate then works one out for an integer format and leaves the
// plan's 1.0 for the rest.
struct OutputChoice {
  const qfengine::SampleFormat* format = nullptr;
  bool sigmf = false;
  std::optional<double> scale;  // --scale as given
};

OutputChoice chooseOutput(const ModulateCommand& command) {
  OutputChoice choice;
  // The option or the output's name alone makes the run a recording, so the SigMF checks below
  // also apply without --sigmf.
  choice.sigmf = command.sigmfOption->count() > 0 || qfrecording::isSigmfDataName(command.output);
  const bool formatGiven = command.formatOption->count() > 0;
  // A recording holds binary samples: without a format named, its own default.
  choice.format = choice.sigmf && !formatGiven ? &qfengine::defaultRecordingFormat()
                                               : qfengine::findSampleFormat(command.format);
  if (choice.format == nullptr) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not " + formatChoices());
  }
  // The check needs the resolved format: in a recording with no --format, --scale is judged
  // against the recording default, not against command.format.
  if (command.scaleOption->count() > 0) {
    if (!qfengine::isIntegerFormat(*choice.format)) {
      throw qfengine::UsageError("--scale: applies to --format " + integerFormatNames() + " only");
    }
    choice.scale = parsePositiveNumberOption("--scale", command.scale);
  }
  // A format named by the user wins over the recording default, so it may be one with no SigMF
  // datatype to put in the metadata.
  if (choice.sigmf && choice.format->sigmfDatatype.empty()) {
    throw qfengine::UsageError("--sigmf: a SigMF recording holds binary samples; give --format " +
                               recordableFormatNames());
  }
  // An empty name means standard output, as in planModulate, and neither it nor "-" gives a name
  // from which to form the second file's.
  if (choice.sigmf && (command.output.empty() || command.output == "-")) {
    throw qfengine::UsageError(
        "--sigmf: a SigMF recording is two files; give --output NAME.sigmf-data");
  }
  // Binary samples on a terminal are noise that can leave it in a strange state; an
  // explicit "-" says the user means it.
  if (choice.format->kind != qfengine::SampleKind::text && command.outputOption->count() == 0 &&
      isatty(fileno(stdout)) != 0) {
    throw qfengine::UsageError("--format " + command.format +
                               ": will not write binary samples to a terminal; give --output "
                               "FILE, or --output - to write them anyway");
  }
  return choice;
}

// A shaped run's block runs at one sample a symbol: the output's shape and the samples a
// symbol are the stage's, and stay as the run began.
void refuseShapedConflicts(const ModulateCommand& command, const ModulatePlan& plan) {
  // Without a stage after the block there is no tail to write or leave out, so either flush option
  // is refused. The checks further down concern shaped runs alone.
  if (!plan.shaping) {
    for (const CLI::Option* option : {command.flushOption, command.noFlushOption}) {
      if (option->count() > 0) {
        throw qfengine::UsageError(option->get_name() +
                                   ": applies to a shaped pulse (--pulse rrc, rc or "
                                   "gaussian) only");
      }
    }
    return;
  }
  if (command.model.outputDimsOption->count() > 0) {
    throw qfengine::UsageError(
        "--output-dims: a shaped pulse's output follows the input; give "
        "--input-dims");
  }
  for (size_t i = 0; i < plan.tunes.size(); ++i) {
    if (plan.tunes[i].paramIndex == PARAM_SAMPLES_PER_SYMBOL) {
      throw qfengine::UsageError("--tune " + plan.tuneTexts[i] +
                                 ": a shaped pulse keeps its samples a symbol for the run");
    }
  }
}

// The scale that puts the model's peak at full scale. Throws UsageError when that is no
// finite number.
double defaultScale(const qfengine::SampleFormat& format, double peak) {
  // The result is empty when no finite scale exists, as for a peak of zero. The user must then
  // choose one, because a guess would go unnoticed in the samples.
  const std::optional<double> scale = qfengine::peakScale(format.fullScale, peak);
  if (!scale) {
    // %g gives at most six significant digits, as in -1.79769e+308, so 32 characters hold any
    // double.
    char peakText[32];
    std::snprintf(peakText, sizeof peakText, "%g", peak);
    throw qfengine::UsageError("--format " + std::string(format.name) + ": the output's peak, " +
                               peakText +
                               ", is too small for a finite default scale; give --scale");
  }
  return *scale;
}

// A recording's metadata. A rate given is recorded as it was given; the period it made is
// recorded as the output's sample time, with which the same model compiles again.
std::string recordingMetadata(const ModulateCommand& command, const ModulatePlan& plan,
                              const qfengine::SymbolAlphabet& alphabet,
                              qfengine::SignalOptions signal, std::optional<double> sampleRate) {
  // Read from the command again, because planModulate has moved its own copy into the model. These
  // hold the samples a symbol asked for, which a shaped run's block does not run at.
  const qfengine::DialogParams params = command.model.dialogParams();
  qfrecording::SigmfRecording description;
  description.format = plan.format;
  description.description =
      schemeTitle(alphabet, params) + "; " + settingsTitle(alphabet, params, signal);
  if (plan.shaping) description.description += "; " + qfshaping::pulseTitle(plan.shaping->pulse);
  if (sampleRate) description.sampleRate = *sampleRate;
  // Only an integer format multiplies by the scale, so only there does a reader need it.
  // plan.scale must be final by this call, whether given or worked out.
  if (qfengine::isIntegerFormat(*plan.format)) description.scale = plan.scale;
  description.pulse = qfshaping::pulseRecord(plan.shaping, plan.flush);
  // signal is passed by value, so this change does not reach the caller. The period is read from
  // the compiled model's output port.
  if (signal.outputSampleRate) {
    signal.sampleTimePort = qfengine::SampleTimePort::output;
    signal.sampleTime = plan.model->outputPort().sampleTime;
  }
  return qfrecording::metadataText(qfrecording::sigmfMetadata(description, params, signal));
}

}  // namespace

// The plan is local until it is returned, so a throw at any step releases the input and the model
// made so far.
ModulatePlan planModulate(const std::string& modulePath, const ModulateCommand& command,
                          RunInput::Warn warn) {
  ModulatePlan plan;
  qfengine::DialogParams params = command.model.dialogParams();
  // Runs before the alphabet and the signal options are worked out, as those are derived from the
  // same params that the model is compiled with.
  plan.shaping = command.pulse.shape(params);
  // A shaped run ends with its filter's tail, so that the last symbols are whole.
  plan.flush = plan.shaping.has_value() && command.noFlushOption->count() == 0;
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const qfengine::SignalOptions signal =
      command.model.signalOptions(params, plan.shaping ? plan.shaping->samplesPerSymbol : 1);
  const OutputChoice choice = chooseOutput(command);
  plan.format = choice.format;
  plan.progress = command.progressMode();
  for (const std::string& text : command.tunes) plan.tunes.push_back(parseTune(text));
  // Must match plan.tunes in order and length: refuseShapedConflicts, called next, uses one index
  // for both to name the tune it refuses.
  plan.tuneTexts = command.tunes;
  refuseShapedConflicts(command, plan);
  if (!command.input.given()) {
    throw qfengine::UsageError("modulate: give --input FILE or --random COUNT");
  }
  plan.input = std::make_unique<RunInput>(command.input);
  const qfrecording::OpenFile& inputFile = plan.input->file();
  const qfrecording::SigmfPaths recording = qfrecording::sigmfPaths(command.output);
  // Not given: standard output.
  plan.outputPath = choice.sigmf ? recording.data : (command.output.empty() ? "-" : command.output);
  // The empty path stands for standard output, which a shell may have redirected onto the input
  // file.
  if (plan.outputPath == "-") {
    qfrecording::refuseInputAsOutput(inputFile, "", "standard output");
  } else {
    qfrecording::refuseInputAsOutput(inputFile, plan.outputPath, "output file " + plan.outputPath);
  }
  // The metadata file is a second output and can be the input file even when the data file is not.
  if (choice.sigmf) {
    qfrecording::refuseInputAsOutput(inputFile, recording.meta, "metadata file " + recording.meta);
  }
  // The module is shared: the model is compiled from it here, and outputPeak uses it again below.
  // params is moved from by the compile and must not be read afterwards.
  std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(modulePath);
  plan.model = qfengine::Model::compile(module, std::move(params), signal);
  if (choice.scale) {
    plan.scale = *choice.scale;
  } else if (qfengine::isIntegerFormat(*plan.format)) {
    // A filter can add up the taps' magnitudes of several symbols' largest parts.
    const double gain = plan.shaping ? plan.shaping->peakGain() : 1.0;
    // The filter's gain multiplies the block's own peak: with a gain of 1.5 and a peak of 2, the
    // scale is chosen for 3. The tunes are passed too, since they change parameters during the
    // run.
    plan.scale = defaultScale(
        *plan.format, gain * outputPeak(module, command.model.dialogParams(), signal, plan.tunes));
  }
  // Has to follow the compile, which settles how many values a frame of input holds.
  plan.input->prepare(plan.model->inputWidth(), alphabet, std::move(warn));
  plan.notices = command.model.rates.notices(signal.frameData);
  // Kept for last because recordingMetadata reads the plan's format, scale, shaping, flush and
  // model.
  if (choice.sigmf) {
    const std::optional<double> rate = command.model.rates.statedSampleRate(signal, *plan.model);
    plan.metadata = qfrecording::MetadataFile{
        recording.meta, recordingMetadata(command, plan, alphabet, signal, rate)};
    if (!rate) {
      plan.notices.push_back(
          "qfmod: note: the recording states no sample rate (core:sample_rate); give "
          "--sample-rate FS or --symbol-rate RS for one");
    }
  }
  return plan;
}

}  // namespace qfcli
