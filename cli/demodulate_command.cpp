/*
 * Turns modulated samples back into the values or soft bits that produced them. runDemodulate
 * checks the options, builds a demodulator from the model and then loops over blocks; a shaped
 * signal first passes through a matched filter that brings it back to the block's own samples.
 * Both routes fill the same sample buffer, and whatever cannot be decided yet moves to its front
 * for the next pass. That leftover count, held, ties one pass to the next.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/model_options.h"
#include "cli/raw_sources.h"
#include "cli/value_writer.h"
#include "cli/word_list.h"
#include "engine/errors.h"
#include "engine/little_endian.h"
#include "receiver/demodulator.h"
#include "recording/files.h"
#include "shaping/matched_filter.h"

namespace qfcli {
namespace {

constexpr size_t SYMBOLS_A_READ = 4096;

// An explicit --output - raises the count and so passes; only the unstated default is refused.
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
    // The float's bits are reordered as an integer, so the bytes written are the same on any host.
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
    // Refused rather than ignored, since hard decisions make no use of the variance.
    if (!soft) throw qfengine::UsageError("--noise-variance: scales the soft bits of --llr only");
    noiseVariance = parsePositiveNumberOption("--noise-variance", command.noiseVariance);
  }
  // Text and bits are the formats allowed on a terminal; soft bits are binary whatever the format
  // says.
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
  SampleInput input = openSampleInput(modulePath, command.samples, &command.pulse);
  // A shaped signal is filtered back to the block's samples, which its model decides.
  qfreceiver::Demodulator demodulator(input.shaping ? *input.blockModel : *input.model);
  input.model->finish();
  if (input.blockModel) input.blockModel->finish();
  std::optional<qfshaping::MatchedFilter> matched;
  if (input.shaping) {
    matched.emplace(input.shaping->pulse, input.shaping->samplesPerSymbol, input.shaping->branches);
    // The given variance is that of the input samples, but the soft bits are computed after the
    // filter, so it is scaled by the filter's gain: 0.5 with a gain of 0.25 becomes 0.125.
    noiseVariance *= matched->noiseGain();
  }
  const bool tail = input.flushed || command.tailOption->count() > 0;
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

  const size_t perSymbol = demodulator.samplesPerSymbol();
  // A sample is two doubles, so 8 samples a symbol make 16 doubles a period and 65536 doubles a
  // read.
  const size_t symbolDoubles = 2 * perSymbol;
  std::vector<double> samples(SYMBOLS_A_READ * symbolDoubles);
  std::vector<double> shaped;
  uint64_t shapedRead = 0;
  std::vector<double> decided;
  std::vector<float> llrs;
  std::vector<uint32_t> words;
  // A symbol whose quadrature reaches into the next period waits for it: the last period
  // read is decided again at the front of the next read.
  const bool carry = demodulator.quadratureReachesNextPeriod();
  size_t held = 0;  // doubles at the front of `samples` from the read before
  for (;;) {
    size_t got = 0;
    bool ended = false;
    if (matched) {
      // Shaped samples in, the block's samples out, as many as their instants allow.
      shaped.resize(SYMBOLS_A_READ * 2 *
                    static_cast<size_t>(input.shaping->outputSamplesPerSymbol()));
      const size_t read = readSymbols(input, 1, shaped);
      shapedRead += read / 2;
      ended = read < shaped.size();
      // Cuts the buffer down to the leftover, so that the filter's output lands directly behind
      // it.
      samples.resize(held);
      matched->filter(std::span<const double>(shaped).first(read), samples);
      if (ended) {
        // The filter's tail is not counted as signal when the input carries one; the minimum keeps
        // an input shorter than the tail from wrapping below zero.
        const uint64_t own =
            shapedRead - std::min<uint64_t>(shapedRead, tail ? matched->tailSamples() : 0);
        const uint64_t factor = static_cast<uint64_t>(input.shaping->samplesPerSymbol);
        // Rounds up to whole output samples: with a factor of 8, 960 input samples give 120 and
        // 961 give 121.
        matched->finish((own + factor - 1) / factor, samples);
      }
      // Whole symbol periods now; a part of one waits for the next read.
      got = samples.size() - samples.size() % symbolDoubles;
    } else {
      // New samples go behind the held ones and both count towards the block. If the input ends
      // exactly at a read boundary, the held period is still decided on the next pass, as the last
      // one.
      got = readSymbols(input, perSymbol, std::span<double>(samples).subspan(held)) + held;
      ended = got < samples.size();
    }
    if (got == 0) {
      if (ended) break;
      continue;
    }
    size_t symbols = got / symbolDoubles;
    const std::span<const double> block(samples.data(), got);
    // At the end there is no next period to wait for, so the last one is written as decided.
    const size_t keep = carry && !ended ? 1 : 0;
    if (soft) {
      llrs.resize(symbols * static_cast<size_t>(demodulator.bitsPerSymbol()));
      demodulator.llr(block, noiseVariance, llrs);
      writeLlrs(output,
                std::span<const float>(llrs).first(
                    (symbols - keep) * static_cast<size_t>(demodulator.bitsPerSymbol())),
                words);
    } else {
      decided.resize(symbols * demodulator.valuesPerSymbol());
      demodulator.demodulate(block, decided);
      values.write(
          std::span<const double>(decided).first((symbols - keep) * demodulator.valuesPerSymbol()));
    }
    symbols -= keep;
    // What is left after the symbols decided: the period kept, and a shaped run's part.
    const size_t left = (matched ? samples.size() : got) - symbols * symbolDoubles;
    held = left;
    if (held > 0) {
      // The destination lies before the source, so a forward copy is correct even if the ranges
      // overlap.
      std::copy(samples.begin() + static_cast<std::ptrdiff_t>(symbols * symbolDoubles),
                samples.begin() + static_cast<std::ptrdiff_t>(symbols * symbolDoubles + left),
                samples.begin());
    }
    if (ended) break;
  }
  values.finish();
  output.close();
  return 0;
}

}  // namespace qfcli
