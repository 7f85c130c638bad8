#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/modulation_figure.h"
#include "cli/plot_title.h"
#include "engine/bit_labels.h"
#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"
#include "quarnelflux/symbol_sizes.h"

namespace qfcli {
namespace {

constexpr uint64_t MAX_TRACE_SYMBOLS = 4096;
// Enough for the traces of MAX_TRACE_SYMBOLS symbols at any sensible rate; a frame larger
// than this is not kept whole.
constexpr size_t MAX_KEPT_SAMPLES = size_t{1} << 20;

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

// The constellation table after the run, each entry as a point with its labels. DPSK's
// table holds phase increments: each is drawn as the point it turns the carrier by. The
// table stays the model's: it is read as the figure is drawn.
PointTable tablePoints(const qfengine::Model& model, const qfengine::SymbolAlphabet& alphabet) {
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(model);
  const std::span<const double> values = table.values;
  const bool complex = table.complex;
  const bool phases = schemeTraits(alphabet.scheme).symbol == SchemeSymbol::phaseTurn;
  PointTable points;
  points.count = static_cast<size_t>(std::max(table.entries, 0));
  points.position = [values, complex, phases](size_t i) -> std::pair<double, double> {
    if (complex) return {values[2 * i], values[2 * i + 1]};
    if (phases) return {std::cos(values[i]), std::sin(values[i])};
    return {values[i], 0.0};
  };
  points.bits = [alphabet](size_t i) -> std::string {
    std::optional<uint64_t> label = qfengine::bitLabel(alphabet, static_cast<uint64_t>(i));
    return label ? qfengine::bitString(*label, alphabet.bits) : std::string();
  };
  return points;
}

}  // namespace

int runPlot(const std::string& modulePath, const PlotCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const qfengine::SignalOptions signal = command.model.signalOptions();
  const uint64_t symbols = parseWholeNumberOption("--symbols", command.symbols);
  if (symbols == 0 || symbols > MAX_TRACE_SYMBOLS) {
    throw qfengine::UsageError("--symbols: \"" + command.symbols + "\" is not from 1 to " +
                               std::to_string(MAX_TRACE_SYMBOLS));
  }
  RunInput input(command.input, true);
  // Before the run: the SVG file is written only once the figure is drawn. (An empty name
  // names no file, and fails when it is opened.)
  if (command.svg == "-") {
    refuseInputAsOutput(input.file(), "", "standard output");
  } else if (!command.svg.empty()) {
    refuseInputAsOutput(input.file(), command.svg, "SVG file " + command.svg);
  }
  FigureContent content;
  content.title = schemeTitle(alphabet, params);
  const std::string settings = settingsTitle(alphabet, params, signal);

  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  // Symbols a frame holds (at least one, so that the count of frames stays finite).
  const int32_t inputType = alphabet.bitInput ? INPUT_BIT : INPUT_INTEGER;
  const uint64_t perFrame = std::max<int32_t>(
      1, symbolsPerFrame(static_cast<int32_t>(model->inputWidth()), inputType, alphabet.bits));
  const uint64_t framesNeeded = (symbols + perFrame - 1) / perFrame;
  // Random symbols by default: whole frames, enough for the traces.
  if (input.randomByDefault()) {
    const uint64_t perSymbol = static_cast<uint64_t>(std::max(alphabet.valuesPerSymbol, 1));
    input.setDefaultRandomCount((framesNeeded * model->inputWidth() + perSymbol - 1) / perSymbol);
  }
  content.subtitle = settings + "; input: " + input.describe();
  input.prepare(model->inputWidth(), alphabet);
  FirstFrames frames(input.source(), framesNeeded);
  TraceSink trace;
  qfengine::runModel(*model, frames, trace, {});

  content.points = tablePoints(*model, alphabet);
  content.constellationTitle = schemeTraits(alphabet.scheme).symbol == SchemeSymbol::phaseTurn
                                   ? "phase increments"
                                   : "constellation";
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
  trace.inPhase.resize(std::min(keep, samples));
  trace.quadrature.resize(std::min(keep, samples));
  content.inPhase = std::move(trace.inPhase);
  content.quadrature = std::move(trace.quadrature);
  content.traceTitle = "I and Q of the first " + std::to_string(shown) +
                       (shown == 1 ? " symbol" : " symbols") + " (" +
                       std::to_string(content.inPhase.size()) + " samples)";
  OutputFile svg(command.svg, "SVG file");
  svg.begin();
  drawModulationFigure(content, svg.stream(), svg.label());
  svg.close();
  return 0;
}

}  // namespace qfcli
