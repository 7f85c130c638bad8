/*
 * Turns a parsed modulate command into a ModulatePlan and refuses unusable option combinations
 * with UsageError, opening no output file itself. Control runs from cheap to costly: chooseOutput
 * settles format, recording and scale from the options alone, then planModulate sets up the input,
 * compares it with the output paths and compiles the model. What depends on the model comes last:
 * the default scale, the input's preparation and the recording's metadata. The plan is filled step
 * by step, and later steps read the fields set by earlier ones, so their order matters.
 */
#include "cli/modulate_plan.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "cli/files.h"
#include "cli/model_options.h"
#include "cli/output_peak.h"
#include "cli/plot_title.h"
#include "cli/sample_format_text.h"
#include "cli/sigmf.h"
#include "cli/tune_option.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "engine/sample_quantizer.h"
#include "engine/symbol_alphabet.h"

namespace qfcli {
namespace {

// What the options decide before any model exists. An empty scale means that none was given;
// planModulate then derives one for an integer format.
struct OutputChoice {
  // Null only until chooseOutput has looked the format up; it throws rather than return a null.
  const qfengine::SampleFormat* format = nullptr;
  bool sigmf = false;
  std::optional<double> scale;  // --scale as given
};

// The format is settled first because every later check dereferences it.
OutputChoice chooseOutput(const ModulateCommand& command) {
  OutputChoice choice;
  choice.sigmf = command.sigmfOption->count() > 0 || isSigmfDataName(command.output);
  // The count tells an option the user typed from one left at its default, which the value alone
  // cannot show.
  const bool formatGiven = command.formatOption->count() > 0;
  // A recording holds binary samples: without a format named, its own default.
  choice.format = choice.sigmf && !formatGiven ? &qfengine::defaultRecordingFormat()
                                               : qfengine::findSampleFormat(command.format);
  if (choice.format == nullptr) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not " + formatChoices());
  }
  // Parsed only for an integer format, so a scale in the returned choice implies one.
  if (command.scaleOption->count() > 0) {
    if (!qfengine::isIntegerFormat(*choice.format)) {
      throw qfengine::UsageError("--scale: applies to --format " + integerFormatNames() + " only");
    }
    choice.scale = parsePositiveNumberOption("--scale", command.scale);
  }
  // An empty datatype marks a format that a recording's metadata has no name for.
  if (choice.sigmf && choice.format->sigmfDatatype.empty()) {
    throw qfengine::UsageError("--sigmf: a SigMF recording holds binary samples; give --format " +
                               recordableFormatNames());
  }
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

// The sample rate a recording states: output samples per second, when the user gave a
// sample time. A frame-based output's sample time is the period of a whole frame.
std::optional<double> sampleRate(const ModulateCommand& command, const qfengine::Model& model) {
  // Without a sample time from the user, the recording states no rate at all.
  if (!command.model.sampleTimeGiven()) return std::nullopt;
  const double period = model.outputPort().sampleTime;
  // Written as a negated test so that NaN is turned away along with zero, negative and infinite
  // periods.
  if (!(period > 0.0 && std::isfinite(period))) return std::nullopt;
  // For a period of 0.002 s, sample-based output gives 1 / 0.002 = 500 samples a second, while a
  // frame 8 wide gives 8 / 0.002 = 4000.
  const double perStep = model.sampleBased() ? 1.0 : static_cast<double>(model.outputWidth());
  const double rate = perStep / period;
  // A rate beyond the largest double would be recorded as no number at all.
  if (!std::isfinite(rate)) {
    // Picks the option that set the period, so that the message quotes the text the user typed.
    const bool output =
        command.model.signalOptions().sampleTimePort == qfengine::SampleTimePort::output;
    throw qfengine::UsageError(
        std::string(output ? "--output-sample-time" : "--sample-time") + ": \"" +
        (output ? command.model.outputSampleTime : command.model.sampleTime) +
        "\" is too short for a SigMF recording: its sample rate, in samples a second, would be "
        "infinite");
  }
  return rate;
}

// The scale that puts the model's peak at full scale. Throws UsageError when that is no
// finite number.
double defaultScale(const qfengine::SampleFormat& format, double peak) {
  // A tiny peak can push the quotient past the largest double: a full scale of 32767 over a peak
  // of 1e-310 would be about 3e314.
  const std::optional<double> scale = qfengine::peakScale(format.fullScale, peak);
  if (!scale) {
    char peakText[32];
    std::snprintf(peakText, sizeof peakText, "%g", peak);
    throw qfengine::UsageError("--format " + std::string(format.name) + ": the output's peak, " +
                               peakText +
                               ", is too small for a finite default scale; give --scale");
  }
  return *scale;
}

// Reads the plan's format, model and scale, so it must run after planModulate has set all three.
std::string recordingMetadata(const ModulateCommand& command, const ModulatePlan& plan,
                              const qfengine::SymbolAlphabet& alphabet,
                              const qfengine::SignalOptions& signal) {
  const qfengine::DialogParams params = command.model.dialogParams();
  SigmfRecording description;
  description.format = plan.format;
  description.description =
      schemeTitle(alphabet, params) + "; " + settingsTitle(alphabet, params, signal);
  description.sampleRate = sampleRate(command, *plan.model);
  // For other formats planModulate chooses no scale, so there is none to record.
  if (qfengine::isIntegerFormat(*plan.format)) description.scale = plan.scale;
  return sigmfMetadata(description, params, signal).dump(2) + "\n";
}

}  // namespace

ModulatePlan planModulate(const std::string& modulePath, const ModulateCommand& command,
                          RunInput::Warn warn) {
  ModulatePlan plan;
  // A copy of its own, because compile consumes it below; later users ask the command for fresh
  // parameters.
  qfengine::DialogParams params = command.model.dialogParams();
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const qfengine::SignalOptions signal = command.model.signalOptions();
  const OutputChoice choice = chooseOutput(command);
  plan.format = choice.format;
  plan.progress = command.progressMode();
  for (const std::string& text : command.tunes) plan.tunes.push_back(parseTune(text));
  plan.tuneTexts = command.tunes;
  if (!command.input.given()) {
    throw qfengine::UsageError("modulate: give --input FILE or --random COUNT");
  }
  plan.input = std::make_unique<RunInput>(command.input);
  // Refers into the object that plan.input owns, so plan.input must not be replaced while this is
  // in use.
  const OpenFile& inputFile = plan.input->file();
  const SigmfPaths recording = sigmfPaths(command.output);
  // Not given: standard output.
  plan.outputPath = choice.sigmf ? recording.data : (command.output.empty() ? "-" : command.output);
  // Standard output can be redirected onto the input file, so it is checked just as a named file
  // is.
  if (plan.outputPath == "-") {
    refuseInputAsOutput(inputFile, "", "standard output");
  } else {
    refuseInputAsOutput(inputFile, plan.outputPath, "output file " + plan.outputPath);
  }
  // A recording writes a second file, whose derived name could equally be that of the input.
  if (choice.sigmf) {
    refuseInputAsOutput(inputFile, recording.meta, "metadata file " + recording.meta);
  }
  std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(modulePath);
  // params is moved from here and must not be read afterwards.
  plan.model = qfengine::Model::compile(module, std::move(params), signal);
  // A given scale wins. Otherwise an integer format gets one from the output's peak, which takes
  // the tunes into account, so they must be parsed by now. Other formats keep the plan's initial
  // scale.
  if (choice.scale) {
    plan.scale = *choice.scale;
  } else if (qfengine::isIntegerFormat(*plan.format)) {
    plan.scale = defaultScale(*plan.format,
                              outputPeak(module, command.model.dialogParams(), signal, plan.tunes));
  }
  // Needs the compiled model, since the input width is known only from it. warn is handed over
  // here and cannot be used below.
  plan.input->prepare(plan.model->inputWidth(), alphabet, std::move(warn));
  if (choice.sigmf) {
    plan.metadata =
        PlannedMetadata{recording.meta, recordingMetadata(command, plan, alphabet, signal)};
  }
  return plan;
}

}  // namespace qfcli
