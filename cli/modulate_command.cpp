#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "cli/checked_output.h"
#include "cli/commands.h"
#include "cli/files.h"
#include "cli/interruption.h"
#include "cli/model_options.h"
#include "cli/output_peak.h"
#include "cli/plot_title.h"
#include "cli/sigmf.h"
#include "cli/symbol_alphabet.h"
#include "cli/tune_option.h"
#include "engine/batched_sink.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"

namespace qfcli {
namespace {

// The run's input as the engine reads it: the first read, which comes once the model has
// started, begins the output files; every read first stops the run if a signal has come.
class StartingSource : public qfengine::SampleSource {
 public:
  StartingSource(qfengine::SampleSource& values, std::function<void()> begin)
      : values_(values), begin_(std::move(begin)) {}

  bool readFrame(std::span<double> frame) override {
    stopIfInterrupted();
    begin_();
    return values_.readFrame(frame);
  }

 private:
  qfengine::SampleSource& values_;
  std::function<void()> begin_;
};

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
  // Not given: standard output.
  const std::string outputPath =
      choice.sigmf ? recording.data : (command.output.empty() ? "-" : command.output);
  if (outputPath == "-") {
    refuseInputAsOutput(input.file(), "", "standard output");
  } else {
    refuseInputAsOutput(input.file(), outputPath, "output file " + outputPath);
  }
  if (choice.sigmf) {
    refuseInputAsOutput(input.file(), recording.meta, "metadata file " + recording.meta);
  }
  // The model and the input are checked before the output is opened, and the output keeps
  // its contents until the run starts: a run refused before then harms no file.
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
  std::string metadata;
  if (choice.sigmf) {
    SigmfRecording description;
    description.format = choice.format;
    description.description = schemeTitle(alphabet, command.model.dialogParams()) + "; " +
                              settingsTitle(alphabet, command.model.dialogParams(), signal);
    description.sampleRate = sampleRate(command, *model);
    if (qfengine::isIntegerFormat(choice.format)) description.scale = scale;
    metadata = sigmfMetadata(description, command.model.dialogParams(), signal).dump(2) + "\n";
  }
  OutputFile output(outputPath);
  std::optional<OutputFile> meta;
  if (choice.sigmf) meta.emplace(recording.meta, "metadata file");

  qfengine::StreamSink sink(output.stream(), choice.format, output.label(), scale);
  meter.emplace(
      command.progressMode(), [&input] { return input.fraction(); }, output.stream());
  // Small steps reach the file in batches; what is held is handed on however the run ends. A
  // terminal shows each step as it comes.
  const bool terminal = isatty(fileno(output.stream())) != 0;
  qfengine::BatchedSink batched(sink, terminal ? 0 : qfengine::BatchedSink::DEFAULT_CAPACITY);
  ProgressSink counted(batched, *meter);
  InterruptibleSink interruptible(counted);
  // The metadata is written whole when the run begins, so that a run that stops later leaves
  // a recording of what it wrote.
  StartingSource source(input.source(), [&output, &meta, &metadata] {
    output.begin();
    if (meta) {
      meta->begin();
      writeTo(meta->stream(), meta->label(), metadata);
      meta->close();
      meta.reset();
    }
  });
  const InterruptHandlers handlers;
  // After an error, the steps before it still reach the file as far as it takes them; the
  // error reported is the first one.
  const auto handOn = [&batched, &output] {
    try {
      batched.flush();
    } catch (const std::exception&) {
      // The run's own error is the one to report.
    }
    std::fflush(output.stream());
  };
  // What the run wrote is counted on stderr however it ends, before the error's own lines.
  const auto stopped = [&] {
    handOn();
    meter->clear();
    reportQuantizing(sink, choice.format, scale);
  };
  try {
    qfengine::runModel(*model, source, interruptible, std::move(tunes));
    batched.flush();
  } catch (const Interrupted&) {
    batched.flush();
    output.closeIfBegun();
    throw;
  } catch (const qfengine::RunError& error) {
    stopped();
    printLocation(error, command, input, model->inputWidth());
    throw;
  } catch (const qfengine::OutputClosed&) {
    handOn();
    throw;
  } catch (const qfengine::UsageError&) {
    stopped();
    throw;
  } catch (...) {
    // Whatever ended the run, what the earlier steps wrote reaches the file.
    handOn();
    throw;
  }
  output.close();
  meter->finish();
  reportQuantizing(sink, choice.format, scale);
  return 0;
}

}  // namespace qfcli
