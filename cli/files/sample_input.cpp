#include "cli/files/sample_input.h"

#include <cmath>
#include <stdexcept>

#include "cli/files/output_peak.h"
#include "cli/options/sample_format_text.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "shaping/shaped_model.h"

namespace qfcli {
namespace {

bool modelOptionGiven(const ModelOptions& model) {
  for (const CLI::Option* option : model.paramOptions) {
    if (option->count() > 0) return true;
  }
  for (const CLI::Option* option : {model.frameBased, model.sampleBased, model.frameUnresolved,
                                    model.inputDimsOption, model.outputDimsOption}) {
    if (option->count() > 0) return true;
  }
  return model.rates.given();
}

}  // namespace

void SampleInputOptions::addTo(CLI::App& command) {
  model.addTo(command);
  const std::string group = "Input";
  command
      .add_option("INPUT,--input", input,
                  "the samples, - for standard input; a SigMF recording qfmod wrote "
                  "(NAME.sigmf-data or NAME.sigmf-meta) brings its own model, format and "
                  "scale, and takes no model option; default: standard input")
      ->type_name("FILE")
      ->group(group);
  formatOption =
      command
          .add_option("--input-format", format,
                      "the samples' format, as modulate --format writes it: " + formatChoices() +
                          "; default: text, or the recording's")
          ->type_name("FORMAT")
          ->group(group);
  scaleOption = command
                    .add_option("--scale", scale,
                                "what " + integerFormatNames() +
                                    " parts were multiplied by; default: the recording's, "
                                    "else what modulate takes by default for the same model")
                    ->type_name("S")
                    ->group(group);
}

SampleInput openSampleInput(const std::string& modulePath, const SampleInputOptions& options,
                            const PulseOptions* pulse, InputModel which) {
  SampleInput opened;
  const bool recorded = qfrecording::isSigmfName(options.input);
  if (recorded && modelOptionGiven(options.model)) {
    throw qfengine::UsageError(options.input +
                               ": a SigMF recording brings its own model; give no model option");
  }
  if (recorded && pulse != nullptr) {
    for (const CLI::Option* option :
         {pulse->pulseOption, pulse->rolloffOption, pulse->btOption, pulse->spanOption}) {
      if (option->count() > 0) {
        throw qfengine::UsageError(options.input +
                                   ": a SigMF recording brings its own pulse; "
                                   "give no " +
                                   option->get_name());
      }
    }
  }
  // The metadata is read once; each model compiled below takes a copy of its parameters.
  std::string dataPath = options.input;
  qfengine::DialogParams params;
  if (recorded) {
    opened.recording = qfrecording::readRecording(options.input);
    const qfrecording::RecordedModel& model = *opened.recording->model;
    params = model.params;
    dataPath = opened.recording->paths.data;
    opened.signal = model.signal;
    opened.format = opened.recording->format;
  } else {
    params = options.model.dialogParams();
    opened.signal = options.model.signalOptions(params);
    opened.format = &qfengine::defaultSampleFormat();
  }
  if (options.formatOption->count() > 0) {
    opened.format = qfengine::findSampleFormat(options.format);
    if (opened.format == nullptr) {
      throw qfengine::UsageError("--input-format: \"" + options.format + "\" is not " +
                                 formatChoices());
    }
  }
  // The block model behind a shaped signal: the same parameters at one sample a symbol.
  qfengine::DialogParams blockParams = params;
  if (recorded) {
    try {
      opened.shaping = qfshaping::shapeModel(opened.recording->model->pulse, blockParams);
    } catch (const std::invalid_argument& error) {
      throw qfengine::UsageError(options.input + ": " + error.what());
    }
    opened.flushed = opened.recording->model->flushed;
  } else if (pulse != nullptr) {
    opened.shaping = pulse->shape(blockParams);
  }
  opened.file = qfrecording::openInputFile(dataPath);
  std::shared_ptr<const qfengine::Module> module = qfengine::Module::load(modulePath);
  const bool blockRate = which == InputModel::receiver && opened.shaping;
  opened.model = qfengine::Model::compile(module, blockRate ? blockParams : params, opened.signal);
  opened.model->start();
  if (qfengine::isIntegerFormat(*opened.format)) {
    if (options.scaleOption->count() > 0) {
      opened.scale = parsePositiveNumberOption("--scale", options.scale);
    } else if (opened.recording && opened.recording->scale) {
      opened.scale = *opened.recording->scale;
    } else {
      // As modulate scales by default: room for the filter's largest gain.
      const double gain = opened.shaping ? opened.shaping->peakGain() : 1.0;
      opened.scale =
          opened.format->fullScale / (gain * outputPeak(module, params, opened.signal, {}));
    }
  }
  opened.reader = std::make_unique<qfengine::StreamSampleReader>(
      opened.file.file.get(), *opened.format, opened.file.label, opened.scale);
  return opened;
}

size_t readSymbols(SampleInput& input, size_t samplesPerSymbol, std::span<double> buffer) {
  size_t filled = 0;
  while (filled < buffer.size()) {
    const size_t got = input.reader->read(buffer.subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  const size_t symbolDoubles = 2 * samplesPerSymbol;
  if (filled % symbolDoubles != 0) {
    throw qfengine::UsageError(input.file.label + ": ends " +
                               std::to_string(filled % symbolDoubles / 2) +
                               " samples into a symbol of " + std::to_string(samplesPerSymbol));
  }
  return filled;
}

}  // namespace qfcli
