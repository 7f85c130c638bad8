#include <optional>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/interruption.h"
#include "cli/symbol_alphabet.h"
#include "cli/tune_option.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"

namespace qfcli {
namespace {

// The run's input as the engine reads it: the first read, which comes once the model has
// started, begins the output file; every read first stops the run if a signal has come.
class StartingSource : public qfengine::SampleSource {
 public:
  StartingSource(qfengine::SampleSource& values, OutputFile& output)
      : values_(values), output_(output) {}

  bool readFrame(std::span<double> frame) override {
    stopIfInterrupted();
    output_.begin();
    return values_.readFrame(frame);
  }

 private:
  qfengine::SampleSource& values_;
  OutputFile& output_;
};

}  // namespace

ProgressMode ModulateCommand::progressMode() const {
  if (quietOption->count() > 0) return ProgressMode::never;
  if (progressOption->count() > 0) return ProgressMode::always;
  return ProgressMode::automatic;
}

int runModulate(const std::string& modulePath, const ModulateCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const SymbolAlphabet alphabet = symbolAlphabet(params);
  qfengine::SignalOptions signal = command.model.signalOptions();
  std::optional<qfengine::SampleFormat> format = qfengine::parseSampleFormat(command.format);
  if (!format) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not text, cf64 or cf32");
  }
  std::vector<qfengine::Tune> tunes;
  for (const std::string& text : command.tunes) tunes.push_back(parseTune(text));
  if (!command.input.given()) {
    throw qfengine::UsageError("modulate: give --input FILE or --random COUNT");
  }
  RunInput input(command.input);
  // Not given: standard output.
  const std::string outputPath = command.output.empty() ? "-" : command.output;
  if (outputPath == "-") {
    refuseInputAsOutput(input.file(), "", "standard output");
  } else {
    refuseInputAsOutput(input.file(), outputPath, "output file " + outputPath);
  }
  // The model and the input are checked before the output is opened, and the output keeps
  // its contents until the run starts: a run refused before then harms no file.
  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  input.prepare(model->inputWidth(), alphabet);
  OutputFile output(outputPath);

  auto sink = qfengine::makeStreamSink(output.stream(), *format, output.label());
  ProgressMeter meter(
      command.progressMode(), [&input] { return input.fraction(); }, output.stream());
  ProgressSink counted(*sink, meter);
  InterruptibleSink interruptible(counted);
  StartingSource source(input.source(), output);
  const InterruptHandlers handlers;
  try {
    qfengine::runModel(*model, source, interruptible, std::move(tunes));
  } catch (const Interrupted&) {
    output.closeIfBegun();
    throw;
  } catch (...) {
    // Whatever ended the run, what the earlier steps wrote reaches the file.
    std::fflush(output.stream());
    throw;
  }
  output.close();
  meter.finish();
  return 0;
}

}  // namespace qfcli
