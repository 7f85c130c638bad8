#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel/awgn.h"
#include "channel/channel.h"
#include "channel/channel_settings.h"
#include "channel/noise_level.h"
#include "cli/commands.h"
#include "cli/files/output_peak.h"
#include "cli/files/quantize_report.h"
#include "cli/interruption.h"
#include "cli/options/channel_options.h"
#include "cli/options/model_options.h"
#include "cli/options/sample_format_text.h"
#include "cli/pictures/plot_title.h"
#include "cli/read_through.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "engine/sample_quantizer.h"
#include "engine/sample_sinks.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "engine/symbol_reader.h"
#include "quarnelflux/scheme_traits.h"
#include "recording/packet_record.h"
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

// The core:sample_rate of the input recording as it states it, so that a whole rate stays
// one; null when it states none.
nlohmann::json statedRate(const qfrecording::Recording& recording) {
  if (!recording.sampleRate) return nullptr;
  const nlohmann::json metadata = nlohmann::json::parse(recording.metadataText, nullptr, false);
  if (metadata.is_object() && metadata.contains("global") &&
      metadata["global"].contains(qfrecording::keys::SAMPLE_RATE)) {
    return metadata["global"][qfrecording::keys::SAMPLE_RATE];
  }
  return *recording.sampleRate;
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
  // The channel's settings as its record states them. Impairments run through the whole
  // channel; noise alone through the AWGN channel, as ever.
  qfchannel::ChannelSettings settings;
  settings.noise = {variance, level};
  settings.seed = seed;
  const bool impaired = command.impairments.any();
  if (impaired) {
    // The recording's rate, else the one the model options state.
    const std::optional<double> rate = input.recording && input.recording->sampleRate
                                           ? input.recording->sampleRate
                                           : input.signal.outputSampleRate;
    settings = impairmentSettings(command.impairments, rate);
    settings.noise = {variance, level};
    settings.seed = seed;
  }

  const qfengine::SampleFormat* format = input.format;
  if (command.formatOption->count() > 0) {
    format = qfengine::findSampleFormat(command.format);
    if (format == nullptr) {
      throw qfengine::UsageError("--format: \"" + command.format + "\" is not " + formatChoices());
    }
  }
  // --scale is the integer output's; a recording is read with its own.
  const bool scaleGiven = command.samples.scaleOption->count() > 0;
  if (scaleGiven && input.recording && input.recording->scale &&
      command.samples.formatOption->count() == 0 && qfengine::isIntegerFormat(*input.format)) {
    qfrecording::RecordedSamples reopened =
        qfrecording::openRecordedSamples(*input.recording, *input.recording->scale);
    input.file = std::move(reopened.file);
    input.reader = std::move(reopened.reader);
    input.scale = *input.recording->scale;
  }
  double scale = input.scale;
  if (qfengine::isIntegerFormat(*format)) {
    if (scaleGiven) {
      scale = parsePositiveNumberOption("--scale", command.samples.scale);
    } else {
      // Room for the signal's peak and the noise on top of it, so that the noise neither
      // clips often nor vanishes below one step.
      const double gain = input.shaping ? input.shaping->peakGain() : 1.0;
      const double peak =
          gain * outputPeak(qfengine::Module::load(modulePath), model.params(), input.signal, {}) +
          CHANNEL_NOISE_DEVIATIONS * std::sqrt(variance / 2.0) + std::abs(settings.iq.dc);
      const std::optional<double> fitted = qfengine::peakScale(format->fullScale, peak);
      if (!fitted) {
        throw qfengine::UsageError("--format " + std::string(format->name) +
                                   ": the noisy signal's peak is too small for a finite "
                                   "default scale; give --scale");
      }
      scale = *fitted;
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
  const std::string inputMetadata = input.recording ? input.recording->paths.meta : "";
  qfrecording::refuseInputAsOutput(
      input.file, outputPath == "-" ? "" : outputPath,
      outputPath == "-" ? "standard output" : "output file " + outputPath, inputMetadata);
  std::optional<qfrecording::MetadataFile> metadata;
  if (recording) {
    const std::string metaPath = qfrecording::sigmfPaths(outputPath).meta;
    qfrecording::refuseInputAsOutput(input.file, metaPath, "metadata file " + metaPath,
                                     inputMetadata);
    qfrecording::SigmfRecording described;
    described.format = format;
    described.description = schemeTitle(alphabet, model.params()) + "; " +
                            settingsTitle(alphabet, model.params(), input.signal);
    if (input.shaping) described.description += "; " + qfshaping::pulseTitle(input.shaping->pulse);
    if (impaired) described.description += "; through " + impairmentSummary(settings);
    if (level) described.description += "; with white Gaussian noise";
    described.sampleRate = statedRate(*input.recording);
    // A rate given beside a recording that stated none is the output's.
    if (described.sampleRate.is_null() && input.signal.outputSampleRate) {
      described.sampleRate = *input.signal.outputSampleRate;
    }
    if (qfengine::isIntegerFormat(*format)) described.scale = scale;
    // A shaped recording stays one: the receiver takes its pulse from here.
    described.pulse = qfshaping::pulseRecord(input.shaping, input.flushed);
    described.fields[qfrecording::keys::CHANNEL] = qfchannel::channelJson(settings);
    // Packets stay packets in the same frame: their receiver needs no option either.
    if (input.recording->packets) {
      described.fields[qfrecording::keys::PACKETS] =
          qfrecording::packetRecord(*input.recording->packets);
    }
    metadata =
        qfrecording::MetadataFile{metaPath, qfrecording::metadataText(qfrecording::sigmfMetadata(
                                                described, model.params(), input.signal))};
  }
  // The noisy pair takes the place of an old one once its first samples are written whole,
  // the metadata with them, as modulate's does; a run that fails before that leaves the old
  // files as they were. A signal stops the run at the next read, as modulate's.
  InterruptHandlers handlers;
  std::optional<qfrecording::RecordingOutputs> outputs;
  handlers.openOutputs([&] { outputs.emplace(outputPath, std::move(metadata)); });
  qfrecording::OutputFile& output = outputs->samples();
  qfengine::StreamSink sink(output.stream(), *format, output.label(), scale);
  qfrecording::CommittingSink committing(sink, *outputs);
  std::vector<double> samples(2 * SAMPLES_A_READ);
  std::optional<qfchannel::Channel> through;
  std::optional<qfchannel::AwgnChannel> noise;
  if (impaired) {
    through.emplace(settings);
  } else {
    noise.emplace(variance, seed);
  }
  std::vector<std::complex<double>> in;
  std::vector<std::complex<double>> out;
  const auto writeOut = [&]() {
    // std::complex<double> is laid out as its two parts.
    committing.write(std::span<double>(reinterpret_cast<double*>(out.data()), 2 * out.size()));
    out.clear();
  };
  // An input cut short ends the run once the samples before the cut are written.
  qfengine::SymbolReader reader(*input.reader, 1, input.file.label);
  // A run that wrote no sample before a fault leaves the outputs as they were.
  readThrough(
      reader, samples, *outputs,
      [&](std::span<double> block) {
        if (noise) {
          noise->apply(block);
          committing.write(block);
          return;
        }
        in.resize(block.size() / 2);
        for (size_t i = 0; i < in.size(); ++i) in[i] = {block[2 * i], block[2 * i + 1]};
        through->process(in, out);
        writeOut();
      },
      [&] {
        // The clock stage's held samples, after the last read or the cut.
        if (through) {
          through->finish(out);
          writeOut();
        }
      });
  reportQuantizing(sink, *format, scale);
  reader.throwFault();
  return 0;
}

}  // namespace qfcli
