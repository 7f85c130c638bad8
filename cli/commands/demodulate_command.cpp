#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "chain/receiver.h"
#include "cli/commands.h"
#include "cli/files/raw_sources.h"
#include "cli/files/value_writer.h"
#include "cli/options/model_options.h"
#include "cli/options/word_list.h"
#include "engine/errors.h"
#include "engine/little_endian.h"
#include "receiver/demodulator.h"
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
  const std::string outputPath = command.output.empty() ? "-" : command.output;
  qfrecording::refuseInputAsOutput(
      input.file, outputPath == "-" ? "" : outputPath,
      outputPath == "-" ? "standard output" : "output file " + outputPath);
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
    if (soft) {
      writeLlrs(output, receiver.llr(block, noiseVariance, here), words);
    } else {
      values.write(receiver.demodulate(block, here));
    }
  }
  values.finish();
  output.close();
  if (const uint64_t undecided = receiver.undecided(); undecided > 0) {
    std::fprintf(stderr,
                 "qfmod: note: the last %llu symbols are not decided: the samples end without "
                 "the pulse filter's tail, so their pulses are cut (modulate writes the tail "
                 "unless given --no-flush)\n",
                 static_cast<unsigned long long>(undecided));
  }
  return 0;
}

}  // namespace qfcli
