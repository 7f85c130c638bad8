#include <unistd.h>

#include <cstdio>
#include <vector>

#include "channel/awgn.h"
#include "channel/channel.h"
#include "channel/noise_level.h"
#include "cli/commands.h"
#include "cli/files/quantize_report.h"
#include "cli/options/model_options.h"
#include "cli/options/sample_format_text.h"
#include "cli/pictures/plot_title.h"
#include "engine/errors.h"
#include "engine/sample_sinks.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"
#include "recording/recording_outputs.h"
#include "recording/sigmf_keys.h"
#include "recording/sigmf_writer.h"
#include "shaping/pulse_record.h"

namespace qfcli {
namespace {

constexpr size_t SAMPLES_A_READ = 1 << 14;

std::optional<qfchannel::NoiseLevel> noiseLevel(const ChannelCommand& command) {
  const struct {
    const CLI::Option* option;
    const std::string* text;
    qfchannel::NoiseReference reference;
    const char* name;
  } levels[] = {{command.ebn0Option, &command.ebn0, qfchannel::NoiseReference::ebn0, "--ebn0"},
                {command.esn0Option, &command.esn0, qfchannel::NoiseReference::esn0, "--esn0"},
                {command.snrOption, &command.snr, qfchannel::NoiseReference::snr, "--snr"}};
  for (const auto& level : levels) {
    if (level.option->count() > 0) {
      const double db = parseNumberOption(level.name, *level.text);
      if (!std::isfinite(db)) {
        throw qfengine::UsageError(std::string(level.name) + ": \"" + *level.text +
                                   "\" is not a finite number of dB");
      }
      return qfchannel::NoiseLevel{level.reference, db};
    }
  }
  // Impairments alone add no noise.
  if (command.impairments.any()) return std::nullopt;
  throw qfengine::UsageError("channel: give --ebn0 DB, --esn0 DB or --snr DB");
}

// The samples through every stage of the channel; the clock stage's held samples at the end.
void passThroughChannel(const qfchannel::ChannelSettings& settings,
                        qfengine::StreamSampleReader& reader, qfengine::StreamSink& sink) {
  qfchannel::Channel channel(settings);
  std::vector<double> samples(2 * SAMPLES_A_READ);
  std::vector<std::complex<double>> in;
  std::vector<std::complex<double>> out;
  const auto write = [&]() {
    // std::complex<double> is laid out as its two parts.
    sink.write(std::span<double>(reinterpret_cast<double*>(out.data()), 2 * out.size()));
    out.clear();
  };
  for (;;) {
    const size_t got = reader.read(samples);
    if (got == 0) break;
    in.resize(got / 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = {samples[2 * i], samples[2 * i + 1]};
    channel.process(in, out);
    write();
  }
  channel.finish(out);
  write();
}

}  // namespace

int runChannel(const std::string& modulePath, const ChannelCommand& command) {
  const std::optional<qfchannel::NoiseLevel> level = noiseLevel(command);
  const uint64_t seed = parseWholeNumberOption("--seed", command.seed);
  SampleInput input = openSampleInput(modulePath, command.samples);
  const qfengine::Model& model = *input.model;
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(model.params());
  const double samplesPerSymbol = std::max(1, model.params().code(PARAM_SAMPLES_PER_SYMBOL)) *
                                  schemeTraits(alphabet.scheme).periodsPerSymbol();
  const double power = qfengine::meanPointPower(qfengine::sentPoints(model));
  double variance = 0.0;
  if (level) {
    if (auto problem =
            qfchannel::noiseLevelProblem(*level, power, samplesPerSymbol, alphabet.bits)) {
      // A problem of the level begins with its name, the option's without the dashes.
      const bool ofLevel = problem->starts_with(qfchannel::noiseReferenceName(level->reference));
      throw qfengine::UsageError((ofLevel ? "--" : "channel: ") + *problem);
    }
    variance = qfchannel::noiseVariance(*level, power, samplesPerSymbol, alphabet.bits);
  }
  // Impairments run through the whole channel; noise alone through the AWGN channel, as ever.
  std::optional<qfchannel::ChannelSettings> impaired;
  if (command.impairments.any()) {
    // The recording's rate, else the one the model options state.
    const std::optional<double> rate = input.recording && input.recording->sampleRate
                                           ? input.recording->sampleRate
                                           : input.signal.outputSampleRate;
    impaired = impairmentSettings(command.impairments, rate);
    impaired->noise = {variance, level};
    impaired->seed = seed;
  }

  const qfengine::SampleFormat* format = input.format;
  if (command.formatOption->count() > 0) {
    format = qfengine::findSampleFormat(command.format);
    if (format == nullptr) {
      throw qfengine::UsageError("--format: \"" + command.format + "\" is not " + formatChoices());
    }
  }
  // A recording in gives a recording out when the output is named as one.
  const bool recording =
      input.recording.has_value() && qfrecording::isSigmfDataName(command.output);
  if (recording && format->sigmfDatatype.empty()) {
    throw qfengine::UsageError("--format: a SigMF recording holds binary samples; give " +
                               recordableFormatNames());
  }
  if (format->kind != qfengine::SampleKind::text && command.outputOption->count() == 0 &&
      isatty(fileno(stdout)) != 0) {
    throw qfengine::UsageError("--format " + std::string(format->name) +
                               ": will not write binary samples to a terminal; give --output "
                               "FILE, or --output - to write them anyway");
  }
  const std::string outputPath = command.output.empty() ? "-" : command.output;
  qfrecording::refuseInputAsOutput(
      input.file, outputPath == "-" ? "" : outputPath,
      outputPath == "-" ? "standard output" : "output file " + outputPath);
  std::optional<qfrecording::MetadataFile> metadata;
  if (recording) {
    const std::string metaPath = qfrecording::sigmfPaths(outputPath).meta;
    qfrecording::refuseInputAsOutput(input.file, metaPath, "metadata file " + metaPath);
    qfrecording::SigmfRecording described;
    described.format = format;
    described.description = schemeTitle(alphabet, model.params()) + "; " +
                            settingsTitle(alphabet, model.params(), input.signal) +
                            (impaired ? "; through " + impairmentSummary(*impaired) : "") +
                            (level ? "; with white Gaussian noise" : "");
    if (qfengine::isIntegerFormat(*format)) described.scale = input.scale;
    // A shaped recording stays one: the receiver takes its pulse from here.
    described.pulse = qfshaping::pulseRecord(input.shaping, input.flushed);
    nlohmann::json meta = qfrecording::sigmfMetadata(described, model.params(), input.signal);
    if (impaired)
      meta["global"][qfrecording::sigmfKey(qfrecording::keys::CHANNEL)] =
          qfchannel::channelJson(*impaired);
    metadata = qfrecording::MetadataFile{metaPath, qfrecording::metadataText(meta)};
  }
  // The noisy pair takes the place of an old one only once all of its samples are written.
  qfrecording::RecordingOutputs outputs(outputPath, std::move(metadata));
  qfrecording::OutputFile& output = outputs.samples();
  output.begin();

  qfengine::StreamSink sink(output.stream(), *format, output.label(), input.scale);
  std::vector<double> samples(2 * SAMPLES_A_READ);
  if (impaired) {
    passThroughChannel(*impaired, *input.reader, sink);
  } else {
    qfchannel::AwgnChannel channel(variance, seed);
    for (;;) {
      const size_t got = input.reader->read(samples);
      if (got == 0) break;
      const std::span<double> block(samples.data(), got);
      channel.apply(block);
      sink.write(block);
    }
  }
  outputs.close();
  reportQuantizing(sink, *format, input.scale);
  return 0;
}

}  // namespace qfcli
