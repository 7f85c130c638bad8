#include <unistd.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "chain/receiver.h"
#include "chain/stream_receiver.h"
#include "cli/commands.h"
#include "cli/files/raw_sources.h"
#include "cli/files/symbol_report.h"
#include "cli/files/value_writer.h"
#include "cli/interruption.h"
#include "cli/options/model_options.h"
#include "cli/options/word_list.h"
#include "cli/read_through.h"
#include "engine/errors.h"
#include "engine/little_endian.h"
#include "engine/sample_sinks.h"
#include "engine/symbol_reader.h"
#include "receiver/demodulator.h"
#include "recording/checked_output.h"
#include "recording/files.h"
#include "recording/recording_outputs.h"

namespace qfcli {
namespace {

constexpr size_t SAMPLES_A_READ = size_t{1} << 14;

void refuseBinaryOnTerminal(const CLI::Option* outputOption, const std::string& what) {
  if (outputOption->count() == 0 && isatty(fileno(stdout)) != 0) {
    throw qfengine::UsageError(what +
                               ": will not write binary values to a terminal; give --output "
                               "FILE, or --output - to write them anyway");
  }
}

// Soft bits as little-endian float32.
void writeLlrs(qfrecording::OutputFile& output, std::span<const float> llrs,
               std::vector<uint32_t>& words) {
  words.resize(llrs.size());
  for (size_t i = 0; i < llrs.size(); ++i) {
    words[i] = qfengine::littleEndian(std::bit_cast<uint32_t>(llrs[i]));
  }
  const size_t bytes = words.size() * sizeof(uint32_t);
  if (bytes > 0 && std::fwrite(words.data(), 1, bytes, output.stream()) != bytes) {
    qfengine::throwWriteError(output.label(), errno);
  }
}

qfchain::StreamReceiver syncedReceiver(const DemodulateCommand& command, const SampleInput& input) {
  for (const CLI::Option* option : {command.llrOption, command.tailOption, command.noTailOption}) {
    if (option->count() > 0) {
      throw qfengine::UsageError(option->get_name() + ": does not apply with --sync");
    }
  }
  try {
    return qfchain::StreamReceiver(*input.model, input.shaping);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError("--sync: " + std::string(error.what()));
  }
}

// What the synchronised stream's decisions stand on: the lock, the estimates, and the
// rotation the receiver cannot know, or that the differential decisions leave none.
void reportSync(const qfchain::StreamReceiver& stream) {
  const qfsync::ContinuousReceiver& receiver = stream.receiver();
  char rotation[96];
  if (stream.differential()) {
    std::snprintf(rotation, sizeof rotation, "the differential decisions leave no rotation");
  } else {
    std::snprintf(rotation, sizeof rotation,
                  "the decisions may be turned by a multiple of %g degrees",
                  stream.ambiguity() * 180.0 / std::numbers::pi);
  }
  std::fprintf(stderr,
               "qfmod: demodulate --sync: %s at the end of %llu symbols; carrier offset %.4g "
               "cycles a sample, %.6g samples a symbol, gain %.4g; %s\n",
               receiver.locked() ? "locked" : "not locked",
               static_cast<unsigned long long>(receiver.symbolsGiven()), receiver.carrierOffset(),
               receiver.symbolPeriod(), receiver.gain(), rotation);
}

}  // namespace

int runDemodulate(const std::string& modulePath, const DemodulateCommand& command) {
  const bool soft = command.llrOption->count() > 0;
  const std::optional<InputFormat> format = parseInputFormat(command.format);
  if (!format) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not " +
                               wordList(inputFormatWords(), "or"));
  }
  if (soft && command.formatOption->count() > 0) {
    throw qfengine::UsageError("--format: soft bits are written as float32; give one or the other");
  }
  double noiseVariance = 1.0;
  if (command.noiseVarianceOption->count() > 0) {
    if (!soft) throw qfengine::UsageError("--noise-variance: scales the soft bits of --llr only");
    noiseVariance = parsePositiveNumberOption("--noise-variance", command.noiseVariance);
  }
  if (soft) {
    refuseBinaryOnTerminal(command.outputOption, "--llr");
  } else if (*format != InputFormat::text && *format != InputFormat::bits) {
    refuseBinaryOnTerminal(command.outputOption, "--format " + command.format);
  }

  SampleInput input =
      openSampleInput(modulePath, command.samples, &command.pulse, InputModel::receiver);
  for (const CLI::Option* option : {command.tailOption, command.noTailOption}) {
    if (option->count() == 0) continue;
    if (!input.shaping) {
      throw qfengine::UsageError(option->get_name() +
                                 ": applies to a shaped pulse (--pulse rrc, rc or gaussian) "
                                 "only");
    }
    if (input.recording && input.recording->model) {
      throw qfengine::UsageError(option->get_name() + ": " + input.file.label +
                                 " is a recording, which says itself whether it ends with the "
                                 "filter's tail");
    }
  }
  qfchain::Receiver receiver(*input.model, input.shaping);
  if (command.syncOption->count() > 0 &&
      (command.reportOption->count() > 0 || !command.symbols.empty())) {
    throw qfengine::UsageError(
        "--sync: --report and --symbols measure the aligned samples' symbols; give them "
        "without --sync");
  }
  // The symbols' values come from a receiver of their own, which takes the same samples.
  const bool report = command.reportOption->count() > 0;
  std::optional<qfchain::Receiver> measuring;
  std::optional<SymbolReport> measures;
  if (report || !command.symbols.empty()) measuring.emplace(*input.model, input.shaping);
  if (report) measures.emplace(measuring->points());
  std::optional<qfchain::StreamReceiver> synced;
  if (command.syncOption->count() > 0) synced = syncedReceiver(command, input);
  input.model->finish();
  const qfreceiver::Demodulator& demodulator = receiver.demodulator();
  // Samples of a shaped pulse end with its tail unless they say otherwise, as modulate
  // writes them.
  const bool tail = input.recording && input.recording->model ? input.flushed
                                                              : command.noTailOption->count() == 0;
  const qfchain::StreamEnd end = tail ? qfchain::StreamEnd::afterTail : qfchain::StreamEnd::here;
  if (!demodulator.bitInput() && (*format == InputFormat::packed || *format == InputFormat::bits)) {
    throw qfengine::UsageError("--format " + command.format +
                               ": holds bits, and the model's input is integers");
  }
  // An index wider than a byte would wrap: refused before anything is written.
  const uint64_t largest = demodulator.pointCount() - 1;
  if (!soft && !demodulator.bitInput() && *format == InputFormat::u8 && largest > UINT8_MAX) {
    throw qfengine::UsageError(
        "--format u8: holds values up to 255, and the model's input goes up to " +
        std::to_string(largest) + "; give --format text or f64");
  }
  const std::string outputPath = command.output.empty() ? "-" : command.output;
  const std::string metadataPath = input.recording ? input.recording->paths.meta : "";
  qfrecording::refuseInputAsOutput(
      input.file, outputPath == "-" ? "" : outputPath,
      outputPath == "-" ? "standard output" : "output file " + outputPath, metadataPath);
  if (command.symbols == "-") {
    throw qfengine::UsageError("--symbols: give a file name: the values go to standard output");
  }
  if (!command.symbols.empty()) {
    qfrecording::refuseInputAsOutput(input.file, command.symbols, "symbols file " + command.symbols,
                                     metadataPath);
  }
  // Caught from before the output is opened, as modulate does: a signal stops the run at the
  // next read, with the decisions written so far whole.
  InterruptHandlers handlers;
  std::optional<qfrecording::RecordingOutputs> outputs;
  handlers.openOutputs([&] { outputs.emplace(outputPath, std::nullopt); });
  qfrecording::OutputFile& output = outputs->samples();
  std::optional<qfrecording::OutputFile> symbolsFile;
  std::optional<qfengine::StreamSink> symbolsSink;
  if (!command.symbols.empty()) {
    symbolsFile.emplace(command.symbols, "symbols file");
    symbolsFile->begin();
    symbolsSink.emplace(symbolsFile->stream(), *qfengine::findSampleFormat("cf32"),
                        symbolsFile->label());
  }
  ValueWriter values(output.stream(), *format, demodulator.valuesPerSymbol(), output.label());

  // A shaped stream may end anywhere; the block's own samples end on a whole symbol. A read
  // holds about SAMPLES_A_READ samples, whatever the samples a symbol.
  const size_t perSymbol = input.shaping ? 1 : demodulator.samplesPerSymbol();
  qfengine::SymbolReader symbols(*input.reader, perSymbol, input.file.label);
  std::vector<double> samples(2 * perSymbol * std::max<size_t>(1, SAMPLES_A_READ / perSymbol));
  std::vector<uint32_t> words;
  // The decisions of each read reach the output whole, however the run ends.
  const auto decideInto = [&](std::span<const double> block, qfchain::StreamEnd here) {
    if (measuring) {
      const std::span<const std::complex<double>> taken = measuring->symbols(block, here);
      if (measures) measures->add(taken);
      if (symbolsSink) {
        // std::complex<double> is laid out as its two parts.
        symbolsSink->write({reinterpret_cast<const double*>(taken.data()), 2 * taken.size()});
      }
    }
    outputs->writeWhole([&] {
      if (synced) {
        values.write(synced->demodulate(block));
      } else if (soft) {
        writeLlrs(output, receiver.llr(block, noiseVariance, here), words);
      } else {
        values.write(receiver.demodulate(block, here));
      }
      if (here != qfchain::StreamEnd::open) values.finish();
    });
  };
  // An input cut short ends the run once the symbols before the cut are decided.
  readThrough(
      symbols, samples, *outputs,
      [&](std::span<double> block) { decideInto(block, qfchain::StreamEnd::open); },
      [&] {
        // A run that read no whole symbol before a fault leaves the output as it was.
        if (!symbols.faulted() || symbols.symbolsRead() > 0) decideInto({}, end);
      });
  if (symbolsFile) symbolsFile->close();
  if (synced) {
    reportSync(*synced);
    symbols.throwFault();
    return 0;
  }
  if (measures) {
    for (const std::string& line : measures->lines()) {
      qfrecording::printTo(stderr, "standard error", "%s\n", line.c_str());
    }
  }
  if (const uint64_t undecided = receiver.undecided(); undecided > 0) {
    std::fprintf(stderr,
                 "qfmod: note: the last %llu symbols are not decided: the samples end without "
                 "the pulse filter's tail, so their pulses are cut (modulate writes the tail "
                 "unless given --no-flush)\n",
                 static_cast<unsigned long long>(undecided));
  }
  // A shaped stream read as one without its tail whose length shows a tail past whole symbols
  // most likely holds one: its last decisions are the tail's.
  const uint64_t read = input.reader->samplesRead();
  const size_t period = receiver.samplesPerSymbol();
  const size_t tailPart = receiver.tailSamples() % period;
  if (end == qfchain::StreamEnd::here && input.shaping && !symbols.faulted() && tailPart != 0 &&
      read % period == tailPart) {
    std::fprintf(stderr,
                 "qfmod: note: the input's %llu samples are whole symbols of %zu and %zu more, as "
                 "a stream with the filter's tail ends; give --tail if it holds the tail\n",
                 static_cast<unsigned long long>(read), period, tailPart);
  }
  const uint64_t nonFinite = receiver.nonFiniteSamples();
  if (nonFinite > 0) {
    std::fprintf(stderr, "qfmod: %s\n",
                 qfchain::nonFiniteNote(nonFinite, input.reader->samplesRead()).c_str());
  }
  symbols.throwFault();
  return 0;
}

}  // namespace qfcli
