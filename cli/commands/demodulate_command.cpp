#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "chain/receiver.h"
#include "cli/commands.h"
#include "cli/files/raw_sources.h"
#include "cli/files/symbol_report.h"
#include "cli/files/value_writer.h"
#include "cli/options/model_options.h"
#include "cli/options/word_list.h"
#include "engine/errors.h"
#include "engine/little_endian.h"
#include "engine/sample_sinks.h"
#include "receiver/demodulator.h"
#include "recording/checked_output.h"
#include "recording/files.h"

namespace qfcli {
namespace {

constexpr size_t SYMBOLS_A_READ = 4096;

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

  if (command.tailOption->count() > 0 && command.pulse.pulseOption->count() == 0) {
    throw qfengine::UsageError(
        "--tail: applies to a shaped pulse (--pulse rrc, rc or gaussian) "
        "only");
  }
  SampleInput input =
      openSampleInput(modulePath, command.samples, &command.pulse, InputModel::receiver);
  qfchain::Receiver receiver(*input.model, input.shaping);
  // The symbols' values come from a receiver of their own, which takes the same samples.
  const bool report = command.reportOption->count() > 0;
  std::optional<qfchain::Receiver> measuring;
  std::optional<SymbolReport> measures;
  if (report || !command.symbols.empty()) measuring.emplace(*input.model, input.shaping);
  if (report) measures.emplace(measuring->points());
  input.model->finish();
  const qfreceiver::Demodulator& demodulator = receiver.demodulator();
  const qfchain::StreamEnd end = input.flushed || command.tailOption->count() > 0
                                     ? qfchain::StreamEnd::afterTail
                                     : qfchain::StreamEnd::here;
  if (!demodulator.bitInput() && (*format == InputFormat::packed || *format == InputFormat::bits)) {
    throw qfengine::UsageError("--format " + command.format +
                               ": holds bits, and the model's input is integers");
  }
  const std::string outputPath = command.output.empty() ? "-" : command.output;
  qfrecording::refuseInputAsOutput(
      input.file, outputPath == "-" ? "" : outputPath,
      outputPath == "-" ? "standard output" : "output file " + outputPath);
  if (command.symbols == "-") {
    throw qfengine::UsageError("--symbols: give a file name: the values go to standard output");
  }
  std::optional<qfrecording::OutputFile> symbolsFile;
  std::optional<qfengine::StreamSink> symbolsSink;
  if (!command.symbols.empty()) {
    qfrecording::refuseInputAsOutput(input.file, command.symbols,
                                     "symbols file " + command.symbols);
    symbolsFile.emplace(command.symbols, "symbols file");
    symbolsFile->begin();
    symbolsSink.emplace(symbolsFile->stream(), *qfengine::findSampleFormat("cf32"),
                        symbolsFile->label());
  }
  qfrecording::OutputFile output(outputPath);
  output.begin();
  ValueWriter values(output.stream(), *format, demodulator.valuesPerSymbol(), output.label());

  // A shaped stream may end anywhere; the block's own samples end on a whole symbol.
  const size_t perSymbol = input.shaping ? 1 : demodulator.samplesPerSymbol();
  std::vector<double> samples(SYMBOLS_A_READ * 2 * receiver.samplesPerSymbol());
  std::vector<uint32_t> words;
  for (bool ended = false; !ended;) {
    const size_t read = readSymbols(input, perSymbol, samples);
    ended = read < samples.size();
    const std::span<const double> block = std::span<const double>(samples).first(read);
    const qfchain::StreamEnd here = ended ? end : qfchain::StreamEnd::open;
    if (measuring) {
      const std::span<const std::complex<double>> taken = measuring->symbols(block, here);
      if (measures) measures->add(taken);
      if (symbolsSink) {
        // std::complex<double> is laid out as its two parts.
        symbolsSink->write({reinterpret_cast<const double*>(taken.data()), 2 * taken.size()});
      }
    }
    if (soft) {
      writeLlrs(output, receiver.llr(block, noiseVariance, here), words);
    } else {
      values.write(receiver.demodulate(block, here));
    }
  }
  values.finish();
  output.close();
  if (symbolsFile) symbolsFile->close();
  if (measures) {
    for (const std::string& line : measures->lines()) {
      qfrecording::printTo(stderr, "standard error", "%s\n", line.c_str());
    }
  }
  return 0;
}

}  // namespace qfcli
