#include <unistd.h>

#include <cstdio>
#include <optional>

#include "chain/transmitter.h"
#include "cli/commands.h"
#include "cli/commands/modulate_plan.h"
#include "cli/commands/packet_modulate.h"
#include "cli/files/quantize_report.h"
#include "cli/interruption.h"
#include "engine/batched_sink.h"
#include "engine/errors.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"
#include "recording/files.h"
#include "recording/recording_outputs.h"

namespace qfcli {
namespace {

// The run's input as the engine reads it: every read first stops the run if a signal has
// come.
class InterruptibleSource : public qfengine::SampleSource {
 public:
  explicit InterruptibleSource(qfengine::SampleSource& values) : values_(values) {}

  bool readFrame(std::span<double> frame) override {
    stopIfInterrupted();
    return values_.readFrame(frame);
  }

 private:
  qfengine::SampleSource& values_;
};

}  // namespace

ProgressMode progressModeOf(const CLI::Option* progressOption, const CLI::Option* quietOption) {
  if (quietOption->count() > 0) return ProgressMode::never;
  if (progressOption->count() > 0) return ProgressMode::always;
  return ProgressMode::automatic;
}

ProgressMode ModulateCommand::progressMode() const {
  return progressModeOf(progressOption, quietOption);
}

namespace {

void printLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The line before a block error's message that says where the run stopped, and for a
// string of bits read as a number, the line after it that suggests the bits format.
void printLocation(const qfengine::RunError& error, const ModulatePlan& plan, size_t inputWidth) {
  const std::string step = "qfmod: step " + std::to_string(error.step);
  if (error.tune) {
    printLine(step + " (--tune " + plan.tuneTexts[*error.tune] + ")");
    return;
  }
  const RunInput& input = *plan.input;
  // Counted from 0, as the steps are.
  const uint64_t first = (error.framesRead - 1) * inputWidth;
  const uint64_t last = first + inputWidth - 1;
  const std::string values =
      first == last ? "input value " + std::to_string(first)
                    : "input values " + std::to_string(first) + " to " + std::to_string(last);
  printLine(step + " (" + values + " of " + input.locationName() + ")");
  const std::string hint = input.bitStringHint(first, last);
  if (!hint.empty()) printLine("qfmod: " + hint);
}

// The run of a plan into its opened outputs, with the error policy: whatever ends the run,
// the output of the steps before it reaches the file as far as the file takes it.
int runPlanned(ModulatePlan& plan, qfrecording::RecordingOutputs& outputs,
               std::optional<ProgressMeter>& meter) {
  qfrecording::OutputFile& output = outputs.samples();
  // The model, the pulse after it and the scale: the samples as the chain makes them.
  qfchain::Transmitter transmitter(std::move(plan.model), plan.shaping, plan.scale);
  qfengine::StreamSink sink = transmitter.formatSink(output.stream(), *plan.format, output.label());
  RunInput& input = *plan.input;
  meter.emplace(
      plan.progress, [&input] { return input.fraction(); }, output.stream());
  // Small steps reach the file in batches; what is held is handed on however the run ends. A
  // terminal shows each step as it comes.
  const bool terminal = isatty(fileno(output.stream())) != 0;
  qfrecording::CommittingSink committing(sink, outputs);
  qfengine::BatchedSink batched(committing, terminal ? 0 : qfengine::BatchedSink::DEFAULT_CAPACITY);
  ProgressSink counted(batched, *meter);
  InterruptibleSink interruptible(counted);
  InterruptibleSource source(input.source());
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
    reportQuantizing(sink, *plan.format, plan.scale);
  };
  try {
    transmitter.run(source, interruptible, std::move(plan.tunes), plan.flush);
    batched.flush();
  } catch (const Interrupted&) {
    batched.flush();
    outputs.closeIfCommitted();
    throw;
  } catch (const qfengine::RunError& error) {
    stopped();
    printLocation(error, plan, transmitter.model().inputWidth());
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
  outputs.close();
  meter->finish();
  reportQuantizing(sink, *plan.format, plan.scale);
  for (const std::string& line : plan.notices) printLine(line);
  return 0;
}

}  // namespace

int runModulate(const std::string& modulePath, const ModulateCommand& command) {
  command.packets.refuseWithoutPackets();
  if (command.packets.packets()) return runPacketModulate(modulePath, command);
  if (command.gapOption->count() > 0) {
    throw qfengine::UsageError("--gap: separates packets; give --packet-bytes N");
  }
  // The progress line, once the run shows one, leaves the terminal for a warning's line.
  std::optional<ProgressMeter> meter;
  // --quiet keeps notes and warnings off stderr as it keeps the progress line.
  const bool quiet = command.quietOption->count() > 0;
  ModulatePlan plan = planModulate(modulePath, command, [&meter, quiet](const std::string& line) {
    if (quiet) return;
    if (meter) meter->clear();
    printLine(line);
  });
  if (quiet) plan.notices.clear();
  // Caught from before the outputs are opened: a signal while one is opened (a FIFO waits for
  // its reader) ends the run like any other, and a file the run created is removed again.
  InterruptHandlers handlers;
  std::optional<qfrecording::RecordingOutputs> outputs;
  handlers.openOutputs([&] { outputs.emplace(plan.outputPath, std::move(plan.metadata)); });
  return runPlanned(plan, *outputs, meter);
}

}  // namespace qfcli
