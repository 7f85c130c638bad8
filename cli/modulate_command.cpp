#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/model_options.h"
#include "cli/output_peak.h"
#include "cli/plot_title.h"
#include "cli/sigmf.h"
#include "cli/symbol_alphabet.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"

namespace qfcli {
namespace {

uint64_t parseStep(const std::string& text, const std::string& tune) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    throw qfengine::UsageError("--tune \"" + tune + "\": STEP must be a whole number from 0");
  }
  return std::stoull(text);
}

std::string paramNames() {
  std::string names;
  for (const qfengine::DialogParamSpec& spec : qfengine::dialogParamSpecs()) {
    names += (names.empty() ? "" : ", ") + std::string(spec.option);
  }
  return names;
}

// STEP:NAME=VALUE, NAME a parameter option without its dashes, VALUE what it takes.
qfengine::Tune parseTune(const std::string& text) {
  const size_t colon = text.find(':');
  const size_t equals = text.find('=', colon == text.npos ? 0 : colon);
  if (colon == text.npos || equals == text.npos) {
    throw qfengine::UsageError("--tune \"" + text + "\": expected STEP:NAME=VALUE");
  }
  qfengine::Tune tune;
  tune.step = parseStep(text.substr(0, colon), text);
  const std::string name = text.substr(colon + 1, equals - colon - 1);
  std::optional<int> index = qfengine::findDialogParam(name);
  if (!index) {
    throw qfengine::UsageError("--tune \"" + text + "\": \"" + name +
                               "\" is not a model parameter; NAME is one of " + paramNames());
  }
  tune.paramIndex = *index;
  tune.value = parseDialogParamOption(*index, "--tune \"" + text + "\"", text.substr(equals + 1));
  return tune;
}

bool outputClosed(std::FILE* output) {
  return std::ferror(output) != 0 && errno == EPIPE;
}

}  // namespace

ProgressMode ModulateCommand::progressMode() const {
  if (quietOption->count() > 0) return ProgressMode::never;
  if (progressOption->count() > 0) return ProgressMode::always;
  return ProgressMode::automatic;
}

namespace {

struct OutputChoice {
  qfengine::SampleFormat format = qfengine::SampleFormat::text;
  bool sigmf = false;
  std::optional<double> scale;  // --scale as given
};

OutputChoice chooseOutput(const ModulateCommand& command) {
  OutputChoice choice;
  choice.sigmf = command.sigmfOption->count() > 0 || isSigmfDataName(command.output);
  const bool formatGiven = command.formatOption->count() > 0;
  // A recording holds binary samples; without a format named, complex64.
  const std::string name = choice.sigmf && !formatGiven ? "cf32" : command.format;
  std::optional<qfengine::SampleFormat> format = qfengine::parseSampleFormat(name);
  if (!format) {
    throw qfengine::UsageError("--format: \"" + command.format +
                               "\" is not text, cf32, cf64, ci16 (sc16) or ci8 (sc8)");
  }
  choice.format = *format;
  if (command.scaleOption->count() > 0) {
    if (!qfengine::isIntegerFormat(choice.format)) {
      throw qfengine::UsageError("--scale: applies to --format ci16 and ci8 only");
    }
    const double scale = parseNumberOption("--scale", command.scale);
    if (!(scale > 0.0 && std::isfinite(scale))) {
      throw qfengine::UsageError("--scale: \"" + command.scale +
                                 "\" is not a positive finite number");
    }
    choice.scale = scale;
  }
  if (choice.sigmf && choice.format == qfengine::SampleFormat::text) {
    throw qfengine::UsageError(
        "--sigmf: a SigMF recording holds binary samples; give --format cf32, cf64, ci16 or ci8");
  }
  if (choice.sigmf && (command.output.empty() || command.output == "-")) {
    throw qfengine::UsageError(
        "--sigmf: a SigMF recording is two files; give --output NAME.sigmf-data");
  }
  // Binary samples on a terminal are noise that can leave it in a strange state; an
  // explicit "-" says the user means it.
  if (choice.format != qfengine::SampleFormat::text && command.outputOption->count() == 0 &&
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
  if (!command.model.sampleTimeGiven()) return std::nullopt;
  const double period = model.outputPort().sampleTime;
  if (!(period > 0.0 && std::isfinite(period))) return std::nullopt;
  const double perStep = model.sampleBased() ? 1.0 : static_cast<double>(model.outputWidth());
  return perStep / period;
}

void printLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// "qfmod: 3 of 4000 samples clipped to +-127 (--scale 127)"; nothing when none was.
void reportQuantizing(const qfengine::StreamSink& sink, qfengine::SampleFormat format,
                      double scale) {
  const qfengine::QuantizeCounts& counts = sink.counts();
  const std::string of = " of " + std::to_string(counts.samples) + " samples ";
  char scaleText[32];
  std::snprintf(scaleText, sizeof scaleText, "%.17g", scale);
  if (counts.clipped > 0) {
    printLine("qfmod: " + std::to_string(counts.clipped) + of + "clipped to +-" +
              std::to_string(qfengine::integerFullScale(format)) + " (--scale " + scaleText + ")");
  }
  if (counts.nan > 0) {
    printLine("qfmod: " + std::to_string(counts.nan) + of + "held a NaN, written as 0");
  }
}

// The line before a block error's message that says where the run stopped, and for a
// string of bits read as a number, the line after it that suggests the bits format.
void printLocation(const qfengine::RunError& error, const ModulateCommand& command,
                   const RunInput& input, size_t inputWidth) {
  const std::string step = "qfmod: step " + std::to_string(error.step);
  if (error.tune) {
    printLine(step + " (--tune " + command.tunes[*error.tune] + ")");
    return;
  }
  const uint64_t first = (error.framesRead - 1) * inputWidth + 1;
  const uint64_t last = error.framesRead * inputWidth;
  const std::string values =
      first == last ? "input value " + std::to_string(first)
                    : "input values " + std::to_string(first) + " to " + std::to_string(last);
  printLine(step + " (" + values + " of " + input.locationName() + ")");
  const std::string hint = input.bitStringHint(first, last);
  if (!hint.empty()) printLine(hint);
}

}  // namespace

int runModulate(const std::string& modulePath, const ModulateCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const SymbolAlphabet alphabet = symbolAlphabet(params);
  qfengine::SignalOptions signal = command.model.signalOptions();
  const OutputChoice choice = chooseOutput(command);
  std::vector<qfengine::Tune> tunes;
  for (const std::string& text : command.tunes) tunes.push_back(parseTune(text));
  if (!command.input.given()) {
    throw qfengine::UsageError("modulate: give --input FILE or --random COUNT");
  }
  RunInput input(command.input);
  const SigmfPaths recording = sigmfPaths(command.output);
  if (choice.sigmf) refuseInputAsOutput(input.file(), recording.meta, recording.meta);
  OpenFile output = openOutputFile(choice.sigmf ? recording.data : command.output, &input.file());

  std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(modulePath);
  auto model = qfengine::Model::compile(module, std::move(params), signal);
  double scale = 1.0;
  if (choice.scale) {
    scale = *choice.scale;
  } else if (qfengine::isIntegerFormat(choice.format)) {
    std::vector<qfengine::Tune> peakTunes;
    for (const std::string& text : command.tunes) peakTunes.push_back(parseTune(text));
    scale = qfengine::integerFullScale(choice.format) /
            outputPeak(module, command.model.dialogParams(), signal, std::move(peakTunes));
  }
  std::optional<ProgressMeter> meter;
  input.prepare(model->inputWidth(), alphabet, [&meter](const std::string& line) {
    if (meter) meter->clear();
    printLine(line);
  });
  if (choice.sigmf) {
    SigmfRecording description;
    description.format = choice.format;
    description.description = schemeTitle(alphabet, command.model.dialogParams()) + "; " +
                              settingsTitle(alphabet, command.model.dialogParams(), signal);
    description.sampleRate = sampleRate(command, *model);
    if (qfengine::isIntegerFormat(choice.format)) description.scale = scale;
    writeSigmfMeta(recording.meta,
                   sigmfMetadata(description, command.model.dialogParams(), signal));
  }
  qfengine::StreamSink sink(output.file.get(), choice.format, output.label, scale);
  meter.emplace(
      command.progressMode(), [&input] { return input.fraction(); }, output.file.get());
  ProgressSink counted(sink, *meter);
  // Whatever ends the run, what the earlier steps wrote reaches the file.
  struct Flush {
    std::FILE* stream;
    ~Flush() { std::fflush(stream); }
  } flush{output.file.get()};
  // What the run wrote is counted on stderr however it ends, before the error's own lines.
  const auto stopped = [&] {
    std::fflush(output.file.get());
    meter->clear();
    reportQuantizing(sink, choice.format, scale);
  };
  try {
    qfengine::runModel(*model, input.source(), counted, std::move(tunes));
  } catch (const qfengine::RunError& error) {
    stopped();
    printLocation(error, command, input, model->inputWidth());
    throw;
  } catch (const qfengine::OutputClosed&) {
    throw;
  } catch (const qfengine::UsageError&) {
    stopped();
    throw;
  }
  if (std::fflush(output.file.get()) != 0 || std::ferror(output.file.get()) != 0) {
    const std::string message = "Cannot write " + output.label + ": " + std::strerror(errno);
    if (outputClosed(output.file.get())) throw qfengine::OutputClosed(message);
    throw qfengine::UsageError(message);
  }
  meter->finish();
  reportQuantizing(sink, choice.format, scale);
  return 0;
}

}  // namespace qfcli
