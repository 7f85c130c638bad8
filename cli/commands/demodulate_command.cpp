#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "chain/receiver.h"
#include "chain/stream_receiver.h"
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

qfchain::StreamReceiver syncedReceiver(const DemodulateCommand& command, const SampleInput& input) {
  for (const CLI::Option* option : {command.llrOption, command.tailOption}) {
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
// rotation the receiver cannot know.
void reportSync(const qfsync::ContinuousReceiver& receiver) {
  const double degrees = receiver.ambiguity() * 180.0 / std::numbers::pi;
  std::fprintf(
      stderr,
      "qfmod: demodulate --sync: %s at the end of %llu symbols; carrier offset %.4g cycles a "
      "sample, %.6g samples a symbol, gain %.4g; the decisions may be turned by a "
      "multiple of %g degrees\n",
      receiver.locked() ? "locked" : "not locked",
      static_cast<unsigned long long>(receiver.symbolsGiven()), receiver.carrierOffset(),
      receiver.symbolPeriod(), receiver.gain(), degrees);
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
  std::optional<qfchain::StreamReceiver> synced;
  if (command.syncOption->count() > 0) synced = syncedReceiver(command, input);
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
    if (synced) {
      values.write(synced->demodulate(block));
    } else if (soft) {
      writeLlrs(output, receiver.llr(block, noiseVariance, here), words);
    } else {
      values.write(receiver.demodulate(block, here));
    }
  }
  values.finish();
  output.close();
  if (synced) reportSync(synced->receiver());
  return 0;
}

}  // namespace qfcli
