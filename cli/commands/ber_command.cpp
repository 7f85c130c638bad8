#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "cli/commands.h"
#include "cli/interruption.h"
#include "cli/options/ebn0_points.h"
#include "cli/pictures/ber_figure.h"
#include "cli/pictures/plot_title.h"
#include "engine/errors.h"
#include "engine/module.h"
#include "engine/symbol_alphabet.h"
#include "link/confidence_interval.h"
#include "link/link_model.h"
#include "link/point_measurement.h"
#include "recording/checked_output.h"
#include "recording/files.h"

namespace qfcli {
namespace {

constexpr double CONFIDENCE = 0.95;

// A count given as a whole number, also in exponent form ("1e8"), from 1 to 9.2e18: below
// 2^63, so that counts summed over the blocks of a point never wrap.
uint64_t parseCount(const std::string& option, const std::string& text) {
  const double value = parseNumberOption(option, text);
  if (!(value >= 1 && value <= 9.2e18 && std::floor(value) == value)) {
    throw qfengine::UsageError(option + ": \"" + text +
                               "\" is not a whole number from 1 to 9.2e18");
  }
  return static_cast<uint64_t>(value);
}

std::string number(const char* format, double value) {
  if (std::isnan(value)) return "-";
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The measured rate over the theory's: four decimals while they fit the column, and in
// exponent form past that, where a theory of almost nothing would give a hundred digits.
std::string ratioText(double ratio) {
  return number(std::fabs(ratio) < 1e5 ? "%.4f" : "%.4e", ratio);
}

// "0 to 10 dB", "6 dB"
std::string pointRange(const std::vector<double>& points) {
  const auto [low, high] = std::minmax_element(points.begin(), points.end());
  if (*low == *high) return number("%g", *low) + " dB";
  return number("%g", *low) + " to " + number("%g", *high) + " dB";
}

}  // namespace

int runBer(const std::string& modulePath, const BerCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  // A shaped pulse leaves the block at one sample a symbol; the link shapes the rest.
  std::optional<qfshaping::Shaping> shaping = command.pulse.shape(params);
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const std::vector<double> points = parseEbN0Points("--ebn0", command.ebN0);
  qflink::StopRule rule;
  rule.minErrors = parseCount("--min-errors", command.minErrors);
  rule.maxBits = parseCount("--max-bits", command.maxBits);
  const uint64_t seed = parseWholeNumberOption("--seed", command.seed);
  const uint64_t threads = parseWholeNumberOption("--threads", command.threads);
  if (threads > qflink::MAX_THREADS) {
    throw qfengine::UsageError("--threads: \"" + command.threads + "\" is more than " +
                               std::to_string(qflink::MAX_THREADS));
  }
  // Opened before the run, so that a file that cannot be written is refused at once.
  if (command.svg == "-") {
    throw qfengine::UsageError("--svg: give a file name: the table goes to standard output");
  }
  // A signal stops the run at the end of a block, as modulate's run stops after a step: the
  // rows printed stay, and a new --svg is removed again.
  InterruptHandlers handlers;
  std::optional<qfrecording::OutputFile> svg;
  handlers.openOutputs([&] {
    if (!command.svg.empty()) svg.emplace(command.svg, "SVG file");
  });

  const qflink::LinkModel link(qfengine::Module::load(modulePath), params, shaping);
  const std::string theoryForm = link.theory().bound() ? "bound" : "exact";

  // The share done: whole points, and of the current one its errors (or bits) so far.
  size_t pointIndex = 0;
  double pointShare = 0;
  ProgressMeter meter(
      progressModeOf(command.progressOption, command.quietOption),
      [&] {
        return (static_cast<double>(pointIndex) + pointShare) / static_cast<double>(points.size());
      },
      nullptr);
  meter.setUnit("bits");
  qfrecording::printTo(stdout, "standard output", "%-8s %14s %10s %11s %11s %11s %11s %10s %s\n",
                       "EbN0_dB", "bits", "errors", "BER", "CI95_low", "CI95_high", "theory",
                       "BER/theory", "theory_is");
  qfrecording::flushOutput(stdout, "standard output");

  BerFigureContent figure;
  figure.title = schemeTitle(alphabet, params);
  if (link.shaping()) figure.title += ", " + qfshaping::pulseTitle(link.shaping()->pulse);
  figure.confidence = CONFIDENCE;
  for (double db : points) {
    uint64_t reported = 0;
    std::optional<qflink::PointCounts> point;
    try {
      point = qflink::measurePoint(
          link, db, seed, rule, static_cast<unsigned>(threads),
          [&](const qflink::BlockCounts& sofar) {
            stopIfInterrupted();
            pointShare = std::min(
                1.0,
                std::max(static_cast<double>(sofar.errors) / static_cast<double>(rule.minErrors),
                         static_cast<double>(sofar.bits) / static_cast<double>(rule.maxBits)));
            meter.addSamples(sofar.bits - reported);
            reported = sofar.bits;
          });
    } catch (const Interrupted&) {
      meter.clear();
      throw;
    }
    const qflink::PointCounts& measured = *point;
    const qflink::BlockCounts& counts = measured.counts;
    const double ber = counts.bits > 0
                           ? static_cast<double>(counts.errors) / static_cast<double>(counts.bits)
                           : 0.0;
    const qflink::Interval interval =
        qflink::pointInterval(counts, link.bitsPerSymbol(), CONFIDENCE);
    const qflink::TheoryValue theory = link.theory().at(db);
    meter.clear();
    qfrecording::printTo(
        stdout, "standard output", "%-8s %14llu %10llu %11s %11s %11s %11s %10s %s\n",
        number("%g", db).c_str(), static_cast<unsigned long long>(counts.bits),
        static_cast<unsigned long long>(counts.errors), number("%.4e", ber).c_str(),
        number("%.4e", interval.low).c_str(), number("%.4e", interval.high).c_str(),
        number("%.4e", theory.ber).c_str(),
        ratioText(theory.ber > 0 ? ber / theory.ber : NAN).c_str(), theoryForm.c_str());
    qfrecording::flushOutput(stdout, "standard output");
    figure.points.push_back({db, ber, interval.low, interval.high});
    ++pointIndex;
    pointShare = 0;
  }
  meter.finish();

  if (svg) {
    figure.subtitle = "Eb/N0 " + pointRange(points) + ", at least " +
                      std::to_string(rule.minErrors) + " errors or " +
                      std::to_string(rule.maxBits) + " bits a point, seed " + std::to_string(seed);
    figure.theory = [&link](double db) { return link.theory().at(db).ber; };
    figure.theoryIsBound = link.theory().bound();
    svg->begin();
    drawBerFigure(figure, svg->stream(), svg->label());
    svg->close();
  }
  return 0;
}

}  // namespace qfcli
