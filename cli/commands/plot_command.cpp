#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include "chain/receiver.h"
#include "chain/transmitter.h"
#include "cli/commands.h"
#include "cli/pictures/modulation_figure.h"
#include "cli/pictures/plot_title.h"
#include "engine/bit_labels.h"
#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/sample_reader.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"
#include "quarnelflux/symbol_sizes.h"
#include "recording/files.h"
#include "recording/sigmf_keys.h"
#include "recording/sigmf_reader.h"
#include "shaping/pulse_taps.h"
#include "shaping/welch_density.h"

namespace qfcli {
namespace {

constexpr uint64_t MAX_TRACE_SYMBOLS = 4096;
constexpr size_t MAX_RECEIVED = 20000;
// Enough for the traces of MAX_TRACE_SYMBOLS symbols at any sensible rate; a frame larger
// than this is not kept whole.
constexpr size_t MAX_KEPT_SAMPLES = size_t{1} << 20;

// What the spectrum and the eye diagram take: symbols for the spectrum, traces for the eye.
constexpr uint64_t SPECTRUM_SYMBOLS = 4096;
constexpr size_t EYE_TRACES = 300;
// Welch's segments: this long, or shorter so that there are at least MIN_SEGMENTS of them.
constexpr size_t SPECTRUM_SEGMENT = 512;
constexpr size_t MIN_SEGMENTS = 16;

// The frames of another source, up to a count.
class FirstFrames : public qfengine::SampleSource {
 public:
  FirstFrames(qfengine::SampleSource& source, uint64_t frames) : source_(source), left_(frames) {}

  bool readFrame(std::span<double> frame) override {
    if (left_ == 0 || !source_.readFrame(frame)) return false;
    --left_;
    ++read_;
    return true;
  }
  uint64_t framesRead() const { return read_; }

 private:
  qfengine::SampleSource& source_;
  uint64_t left_;
  uint64_t read_ = 0;
};

// Keeps the I and Q parts of the output samples, and counts them all.
class TraceSink : public qfengine::SampleSink {
 public:
  void write(std::span<const double> interleaved) override {
    total += interleaved.size() / 2;
    for (size_t i = 0; i + 1 < interleaved.size() && inPhase.size() < MAX_KEPT_SAMPLES; i += 2) {
      inPhase.push_back(interleaved[i]);
      quadrature.push_back(interleaved[i + 1]);
    }
  }
  std::vector<double> inPhase;
  std::vector<double> quadrature;
  uint64_t total = 0;
};

// Hands each write to every sink in turn.
class TeeSink : public qfengine::SampleSink {
 public:
  explicit TeeSink(std::vector<qfengine::SampleSink*> sinks) : sinks_(std::move(sinks)) {}
  void write(std::span<const double> interleaved) override {
    for (qfengine::SampleSink* sink : sinks_) sink->write(interleaved);
  }

 private:
  std::vector<qfengine::SampleSink*> sinks_;
};

// Holds each sample `factor` times: the block's rectangular pulse, for the spectrum of a
// shaped run to show beside its own.
class HoldSink : public qfengine::SampleSink {
 public:
  HoldSink(size_t factor, qfengine::SampleSink& next) : factor_(factor), next_(next) {}
  void write(std::span<const double> interleaved) override {
    held_.clear();
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
      for (size_t r = 0; r < factor_; ++r)
        held_.insert(held_.end(), {interleaved[i], interleaved[i + 1]});
    }
    next_.write(held_);
  }

 private:
  size_t factor_;
  qfengine::SampleSink& next_;
  std::vector<double> held_;
};

class SpectrumSink : public qfengine::SampleSink {
 public:
  explicit SpectrumSink(size_t length) : spectrum(length) {}
  void write(std::span<const double> interleaved) override { spectrum.add(interleaved); }
  qfshaping::PowerSpectrum spectrum;
};

// The longest segment up to SPECTRUM_SEGMENT, a power of two, that gives MIN_SEGMENTS
// half-overlapping segments of `samples`.
size_t segmentLength(uint64_t samples) {
  size_t length = SPECTRUM_SEGMENT;
  while (length > 16 &&
         (samples < length || (samples - length) / (length / 2) + 1 < MIN_SEGMENTS)) {
    length /= 2;
  }
  return length;
}

// The constellation table after the run, each entry as a point with its labels. DPSK's
// table holds phase increments: each is drawn as the point it turns the carrier by. The
// table stays the model's: it is read as the figure is drawn.
PointTable tablePoints(const qfengine::Model& model, const qfengine::SymbolAlphabet& alphabet) {
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(model);
  const bool phases = schemeTraits(alphabet.scheme).symbol == SchemeSymbol::phaseTurn;
  PointTable points;
  points.count = static_cast<size_t>(std::max(table.entries, 0));
  points.position = [table, phases](size_t i) -> std::pair<double, double> {
    const std::complex<double> point = qfengine::tablePoint(table, phases, i);
    return {point.real(), point.imag()};
  };
  points.bits = [alphabet](size_t i) -> std::string {
    std::optional<uint64_t> label = qfengine::bitLabel(alphabet, static_cast<uint64_t>(i));
    return label ? qfengine::bitString(*label, alphabet.bits) : std::string();
  };
  return points;
}

// Up to `count` samples from the reader, interleaved.
std::vector<double> readUpTo(qfengine::StreamSampleReader& reader, size_t count) {
  std::vector<double> values(2 * count);
  size_t got = 0;
  while (got < values.size()) {
    const size_t read = reader.read(std::span<double>(values).subspan(got));
    if (read == 0) break;
    got += read;
  }
  values.resize(got / 2 * 2);
  return values;
}

// The first `count` samples of a cf32 file, interleaved; `what` names it in messages.
std::vector<double> firstCf32Samples(const std::string& path, const std::string& what,
                                     size_t count) {
  qfrecording::OpenFile file = qfrecording::openInputFile(path);
  qfengine::StreamSampleReader reader(file.file.get(), *qfengine::findSampleFormat("cf32"),
                                      what + " " + path);
  return readUpTo(reader, count);
}

// The first `count` received samples: a SigMF recording's in its own datatype (an integer
// one without a stated scale in its own units), any other file's as cf32.
std::vector<double> firstReceivedSamples(const std::string& path, size_t count) {
  if (!qfrecording::isSigmfName(path))
    return firstCf32Samples(path, "received samples file", count);
  const qfrecording::Recording recording =
      qfrecording::readRecording(path, qfrecording::ModelNeed::optional);
  qfrecording::RecordedSamples samples =
      qfrecording::openRecordedSamples(recording, recording.scale.value_or(1.0));
  return readUpTo(*samples.reader, count);
}

// The first MAX_RECEIVED symbols' values of a cf32 file.
std::vector<std::pair<double, double>> receivedSymbols(const std::string& path) {
  const std::vector<double> values = firstCf32Samples(path, "received symbols file", MAX_RECEIVED);
  std::vector<std::pair<double, double>> symbols;
  for (size_t i = 0; i + 1 < values.size(); i += 2) symbols.emplace_back(values[i], values[i + 1]);
  return symbols;
}

// The traces of an eye: from `first`, EYE_TRACES of them or as many as the samples hold.
void cutTraces(EyeContent& eye, size_t first) {
  const size_t period = eye.samplesPerSymbol;
  const size_t samples = eye.inPhase.size();
  eye.first = first;
  const size_t available =
      samples > eye.first + 2 * period
          ? (samples - eye.first - 2 * period) / std::max<size_t>(period, 1) + 1
          : 0;
  eye.traces = period > 0 ? std::min(EYE_TRACES, available) : 0;
}

// The eye of I after the receiver's matched filter of the interleaved samples: the pulse's
// filter, or without a pulse the mean over a symbol's samples. Its traces start half a
// period before an instant of the in-phase part, the first `skip` symbols' left out.
EyeContent matchedEye(std::span<const double> samples, const qfchain::Receiver& receiver,
                      size_t skip) {
  EyeContent eye;
  eye.name = "eye diagram of I after the matched filter";
  const size_t period = receiver.samplesPerSymbol();
  eye.samplesPerSymbol = period;
  const std::vector<double> filtered = receiver.filterEverySample(samples);
  eye.inPhase.reserve(filtered.size() / 2);
  for (size_t i = 0; i + 1 < filtered.size(); i += 2) eye.inPhase.push_back(filtered[i]);
  eye.shift = period % 2 == 1 ? 0.5 : 0.0;
  cutTraces(eye, receiver.firstInstant() + skip * period - period / 2);
  return eye;
}

}  // namespace

int runPlot(const std::string& modulePath, const PlotCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const std::optional<qfshaping::Shaping> shaping = command.pulse.shape(params);
  const bool spectrumAsked = command.spectrumOption->count() > 0;
  const bool eyeAsked = command.eyeOption->count() > 0;
  const bool matchedEyeAsked =
      command.matchedEyeOption->count() > 0 || !command.receivedSamples.empty();
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const qfengine::SignalOptions signal =
      command.model.signalOptions(params, shaping ? shaping->samplesPerSymbol : 1);
  const uint64_t symbols = parseWholeNumberOption("--symbols", command.symbols);
  if (symbols == 0 || symbols > MAX_TRACE_SYMBOLS) {
    throw qfengine::UsageError("--symbols: \"" + command.symbols + "\" is not from 1 to " +
                               std::to_string(MAX_TRACE_SYMBOLS));
  }
  RunInput input(command.input, true);
  // Before the run: the SVG file is written only once the figure is drawn. (An empty name
  // names no file, and fails when it is opened.)
  if (command.svg == "-") {
    qfrecording::refuseInputAsOutput(input.file(), "", "standard output");
  } else if (!command.svg.empty()) {
    qfrecording::refuseInputAsOutput(input.file(), command.svg, "SVG file " + command.svg);
  }
  FigureContent content;
  content.title = schemeTitle(alphabet, params);
  // The samples a symbol asked for, which a shaped run's block does not run at.
  std::string settings = settingsTitle(alphabet, command.model.dialogParams(), signal);
  if (shaping) settings += "; " + qfshaping::pulseTitle(shaping->pulse);

  qfchain::Transmitter transmitter(
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal),
      shaping);
  const qfengine::Model& model = transmitter.model();
  // Symbols a frame holds (at least one, so that the count of frames stays finite).
  const int32_t inputType = alphabet.bitInput ? INPUT_BIT : INPUT_INTEGER;
  const uint64_t perFrame = std::max<int32_t>(
      1, symbolsPerFrame(static_cast<int32_t>(model.inputWidth()), inputType, alphabet.bits));
  // The eye's traces start once the filter has filled, a span in.
  const uint64_t eyeSkip = shaping ? static_cast<uint64_t>(qfshaping::spanOf(shaping->pulse)) : 0;
  uint64_t symbolsNeeded = symbols;
  if (spectrumAsked) symbolsNeeded = std::max(symbolsNeeded, SPECTRUM_SYMBOLS);
  // Both eyes take EYE_TRACES traces after the first span; the one after the matched filter
  // reaches a span further, where the filter's delay puts the instants.
  if (eyeAsked) symbolsNeeded = std::max<uint64_t>(symbolsNeeded, EYE_TRACES + eyeSkip + 3);
  if (matchedEyeAsked && command.receivedSamples.empty())
    symbolsNeeded = std::max<uint64_t>(symbolsNeeded, EYE_TRACES + 2 * eyeSkip + 3);
  const uint64_t framesNeeded = (symbolsNeeded + perFrame - 1) / perFrame;
  // Random symbols by default: whole frames, enough for the traces.
  if (input.randomByDefault()) {
    const uint64_t perSymbol = static_cast<uint64_t>(std::max(alphabet.valuesPerSymbol, 1));
    input.setDefaultRandomCount((framesNeeded * model.inputWidth() + perSymbol - 1) / perSymbol);
  }
  content.subtitle = settings + "; input: " + input.describe();
  input.prepare(model.inputWidth(), alphabet);
  command.model.rates.printNotices(signal.frameData);
  FirstFrames frames(input.source(), framesNeeded);
  TraceSink trace;
  // The block's samples, shaped when asked, reach the traces and the spectrum; a shaped
  // run's spectrum has the block's own hold beside it.
  const size_t factor = shaping ? static_cast<size_t>(shaping->samplesPerSymbol) : 1;
  const size_t outputPerSymbol =
      shaping ? static_cast<size_t>(shaping->outputSamplesPerSymbol()) : 0;
  const size_t segment = segmentLength(symbolsNeeded * (shaping ? outputPerSymbol : 1));
  SpectrumSink spectrum(segment);
  SpectrumSink heldSpectrum(segment);
  HoldSink held(factor, heldSpectrum);
  std::vector<qfengine::SampleSink*> outputs = {&trace};
  if (spectrumAsked) outputs.push_back(&spectrum);
  TeeSink output(outputs);
  transmitter.run(frames, output, {}, false, shaping && spectrumAsked ? &held : nullptr);

  content.points = tablePoints(model, alphabet);
  content.shaped = shaping.has_value();
  content.constellationTitle = schemeTraits(alphabet.scheme).symbol == SchemeSymbol::phaseTurn
                                   ? "phase increments"
                                   : "constellation";
  if (!command.received.empty()) {
    content.received = receivedSymbols(command.received);
    content.constellationTitle +=
        " and " + std::to_string(content.received.size()) + " received symbols";
  }
  const uint64_t consumed = frames.framesRead() * perFrame;
  const size_t samples = trace.inPhase.size();
  if (consumed > 0 && trace.total % consumed == 0) {
    content.samplesPerSymbol = static_cast<size_t>(trace.total / consumed);
  }
  const uint64_t shown = std::min(consumed, symbols);
  size_t keep = samples;
  if (content.samplesPerSymbol > 0 && content.samplesPerSymbol <= MAX_KEPT_SAMPLES) {
    keep = static_cast<size_t>(shown) * content.samplesPerSymbol;
  }
  if (spectrumAsked) {
    SpectrumContent content_;
    content_.sampleRate = command.model.rates.statedSampleRate(signal, model);
    content_.segments = spectrum.spectrum.segments();
    content_.curves.push_back(
        {shaping ? std::string(qfshaping::pulseName(shaping->pulse.shape)) + " pulse"
                 : "rect pulse",
         spectrum.spectrum.density(), false});
    if (shaping)
      content_.curves.push_back(
          {"rect pulse (the block's hold)", heldSpectrum.spectrum.density(), true});
    content.spectrum = std::move(content_);
  }
  if (eyeAsked) {
    EyeContent eye;
    eye.samplesPerSymbol = content.samplesPerSymbol;
    eye.inPhase = trace.inPhase;
    // Each trace holds two symbol instants at 0.5 and 1.5 periods: a shaped pulse's peaks,
    // the middle of a held symbol.
    const size_t delay = shaping ? static_cast<size_t>(shaping->delay()) : 0;
    const size_t period = eye.samplesPerSymbol;
    cutTraces(eye, eyeSkip * period + (shaping ? delay - period / 2 : 0));
    content.eye = std::move(eye);
  }
  if (matchedEyeAsked) {
    const qfchain::Receiver receiver(model, shaping);
    std::vector<double> interleaved;
    if (command.receivedSamples.empty()) {
      interleaved.reserve(2 * samples);
      for (size_t i = 0; i < samples; ++i)
        interleaved.insert(interleaved.end(), {trace.inPhase[i], trace.quadrature[i]});
    } else {
      interleaved = firstReceivedSamples(
          command.receivedSamples, (EYE_TRACES + 2 * eyeSkip + 3) * receiver.samplesPerSymbol());
    }
    content.matchedEye = matchedEye(interleaved, receiver, eyeSkip);
    if (!command.receivedSamples.empty())
      content.matchedEye->name = "received eye diagram of I after the matched filter";
  }
  trace.inPhase.resize(std::min(keep, samples));
  trace.quadrature.resize(std::min(keep, samples));
  content.inPhase = std::move(trace.inPhase);
  content.quadrature = std::move(trace.quadrature);
  content.traceTitle = "I and Q of the first " + std::to_string(shown) +
                       (shown == 1 ? " symbol" : " symbols") + " (" +
                       std::to_string(content.inPhase.size()) + " samples)";
  qfrecording::OutputFile svg(command.svg, "SVG file");
  svg.begin();
  drawModulationFigure(content, svg.stream(), svg.label());
  svg.close();
  return 0;
}

}  // namespace qfcli
