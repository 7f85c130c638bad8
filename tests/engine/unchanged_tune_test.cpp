// A parameter set during a run to the value it already has changes nothing: over generated
// models of every scheme, input type, frame setting and dimension proposal, a run with such
// a tune before any step writes exactly the samples (and meets exactly the error) of the run
// without it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/options/dialog_param_text.h"
#include "engine/errors.h"
#include "engine/run.h"
#include "tests/engine/block_module.h"

namespace {

using qfengine::PortShape;
using qfengine::SignalOptions;

enum class Proposal { none, input, output, both };
constexpr Proposal PROPOSALS[] = {Proposal::none, Proposal::input, Proposal::output,
                                  Proposal::both};
constexpr int32_t FRAME_SETTINGS[] = {FRAME_BASED, FRAME_SAMPLE_BASED, FRAME_UNRESOLVED};
constexpr const char* SCHEMES[] = {"psk", "dpsk", "pam", "qam", "general", "oqpsk"};
constexpr int DRAWS_PER_KIND = 8;

// One drawn model. The parameters are kept as option texts, indexed by dialog parameter, because
// both the compilation and the tune parse the same text and so arrive at the same value.
struct GeneratedModel {
  std::array<std::string, NUM_DIALOG_PARAMS> texts;
  SignalOptions signal;
  int32_t points = 0;  // the largest integer symbol is points - 1
  bool bits = true;
  int frames = 1;
  std::string description;
};

// What a run left behind: the samples and step count up to its end or its block error, whose
// message is empty when the run finished.
struct Outcome {
  std::vector<double> values;
  int steps = 0;
  std::string error;
};

// Draws models from one seeded engine, so the whole sequence repeats from run to run. Any draw
// added, dropped or reordered changes each model after it.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  GeneratedModel make(const std::string& scheme, bool bits, int32_t frameData, Proposal proposal) {
    GeneratedModel m;
    const auto specs = qfengine::dialogParamRows();
    for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) m.texts[i] = qfcli::defaultText(i);
    m.bits = bits;
    set(m, "scheme", scheme);
    set(m, "input-type", bits ? "bit" : "integer");
    set(m, "ordering", pick({"binary", "gray"}));
    set(m, "power-type", pick({"min-distance", "average", "peak"}));
    set(m, "min-distance", number(0.5, 3.0));
    set(m, "avg-power", number(0.5, 3.0));
    set(m, "peak-power", number(0.5, 3.0));
    set(m, "phase-offset", number(-4.0, 4.0));
    const int32_t n = between(1, 4);
    set(m, "samples-per-symbol", std::to_string(n));

    // Bit input and QAM take a power of two from 2 to 32; other integer input takes an even number
    // from 2 to 16. The next two lines override this: integer PSK and DPSK take any order from 2
    // to 12, and OQPSK is fixed at 4.
    int32_t mAry = bits || scheme == "qam" ? 1 << between(1, 5) : 2 * between(1, 8);
    if (scheme == "psk" || scheme == "dpsk") mAry = bits ? mAry : between(2, 12);
    if (scheme == "oqpsk") mAry = 4;
    set(m, "m-ary", std::to_string(mAry));
    m.points = scheme == "oqpsk" ? 4 : mAry;
    // Here the number of points comes from the constellation lists, not from the m-ary text set
    // above, so the symbol range and the bits a symbol follow the lists.
    if (scheme == "general") {
      m.points = between(2, 9);
      std::string re, im;
      for (int32_t p = 0; p < m.points; ++p) {
        re += (p == 0 ? "" : ",") + number(-2.0, 2.0);
        im += (p == 0 ? "" : ",") + number(-2.0, 2.0);
      }
      set(m, "const-real", re);
      set(m, "const-imag", im);
    }
    // Whole bits a symbol, rounded down: 9 general points give 3. Integer input takes one element
    // a symbol instead.
    const int32_t k =
        static_cast<int32_t>(std::floor(std::log2(scheme == "general" ? m.points : mAry)));
    const int32_t b = bits ? k : 1;

    m.signal.frameData = frameData;
    const bool frameBased = frameData != FRAME_SAMPLE_BASED;
    // Unresolved, a scalar output proposed after the input asks for one symbol there.
    const bool scalarAfterInput = frameData == FRAME_UNRESOLVED && proposal == Proposal::both;
    // Drawing from 1 to 2 instead of 1 to 5 makes the single symbol that such a proposal asks for
    // come up about half the time.
    const int32_t symbols = between(1, scalarAfterInput ? 2 : 5);
    if (proposal == Proposal::input || proposal == Proposal::both) {
      // Only a sample-based input draws between column and row; the short circuit spares a
      // frame-based one that draw. Three symbols of 2 bits give a frame of 6 elements, while a
      // sample-based input holds one symbol.
      m.signal.inputDims = shape(frameBased ? b * symbols : b, frameBased || between(0, 1) == 0);
    }
    if (proposal == Proposal::output || proposal == Proposal::both) {
      // Frame-based, multiples of N, so that OQPSK sees lengths that are no multiple of 2N;
      // after an input proposal, the length that one derives.
      int32_t rows = frameData == FRAME_BASED ? n * between(1, 7) : 1;
      // Both proposals have to agree: 3 symbols at 2 samples each are 6 rows, or 12 for OQPSK,
      // which gives 2N samples a symbol.
      if (frameData == FRAME_BASED && proposal == Proposal::both) {
        rows = symbols * n * (scheme == "oqpsk" ? 2 : 1);
      }
      m.signal.outputDims = shape(rows, true);
    }
    if (between(0, 1) == 0) m.signal.sampleTimePort = qfengine::SampleTimePort::output;
    m.signal.sampleTime = between(0, 1) == 0 ? 1.0 : 0.3;
    m.frames = between(1, 4);

    // The description spells out each option and dimension, so that a failure can be rebuilt
    // without replaying the generator.
    for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
      m.description += " --" + std::string(specs[i].option) + " " + m.texts[i];
    }
    m.description += " frameData " + std::to_string(frameData) + " proposal " +
                     std::to_string(static_cast<int>(proposal));
    if (m.signal.inputDims) m.description += " in " + dims(*m.signal.inputDims);
    if (m.signal.outputDims) m.description += " out " + dims(*m.signal.outputDims);
    return m;
  }

  // Both ends are included. It is public because the test draws its input values and tune steps
  // from the same engine.
  int32_t between(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random_);
  }

 private:
  // The name must be one that findDialogParam knows, as its result is dereferenced at once.
  static void set(GeneratedModel& m, const std::string& name, const std::string& text) {
    m.texts[*qfengine::findDialogParam(name)] = text;
  }
  std::string pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + between(0, static_cast<int32_t>(choices.size()) - 1));
  }
  // The text is the value: to_string keeps six decimals, and the drawn double itself is dropped,
  // so no run sees digits that another lacks.
  std::string number(double low, double high) {
    return std::to_string(std::uniform_real_distribution<double>(low, high)(random_));
  }
  // A 1-D width, or a column; a sample-based input may also be a row.
  PortShape shape(int32_t rows, bool column) {
    if (between(0, 1) == 0) return PortShape{{rows}};
    return column ? PortShape{{rows, 1}} : PortShape{{1, rows}};
  }
  // Writes the lengths with an x between them, such as 6 or 6x1.
  static std::string dims(const PortShape& s) {
    std::string text;
    for (int32_t d : s.dims) text += (text.empty() ? "" : "x") + std::to_string(d);
    return text;
  }

  std::mt19937 random_;
};

qfengine::DialogParams paramsOf(const GeneratedModel& m) {
  qfengine::DialogParams params;
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i)
    params.set(i, qfcli::parseDialogParamValue(i, m.texts[i]));
  return params;
}

// The run of the model on `input`, with the tunes given.
Outcome run(const GeneratedModel& m, const std::vector<double>& input,
            std::vector<qfengine::Tune> tunes) {
  // Each run compiles a model of its own, so nothing a tune or a step changed carries over to the
  // next run. Compilation stands outside the try block; the test has already compiled the same
  // parameters and signal once.
  Outcome outcome;
  auto model = qfengine::Model::compile(qftest::blockModule(), paramsOf(m), m.signal);
  qftest::VectorSource source(input);
  qftest::VectorSink sink;
  try {
    qfengine::runModel(*model, source, sink, std::move(tunes));
  } catch (const qfengine::BlockError& error) {
    outcome.error = error.what();
  }
  // Taken after the try block, so a run stopped by a block error still reports the samples and
  // steps before it.
  outcome.values = std::move(sink.values);
  outcome.steps = sink.steps;
  return outcome;
}

// Six schemes, two input types, three frame settings and four proposals make 144 kinds, with 8
// draws each. Each model runs once without a tune, as the reference, and then once for each dialog
// parameter.
TEST(UnchangedTune, WritesTheSamplesOfTheRunWithoutIt) {
  Generator generator(20261225);
  std::map<std::string, int> compiled;  // by scheme, input type, frame setting, proposal
  int runs = 0;
  for (const char* scheme : SCHEMES) {
    for (bool bits : {true, false}) {
      for (int32_t frameData : FRAME_SETTINGS) {
        for (Proposal proposal : PROPOSALS) {
          const std::string kind = std::string(scheme) + (bits ? " bit" : " integer") +
                                   " frameData " + std::to_string(frameData) + " proposal " +
                                   std::to_string(static_cast<int>(proposal));
          // Enters the kind even if every draw is refused, so that the check at the end finds its
          // zero.
          compiled[kind] += 0;
          for (int draw = 0; draw < DRAWS_PER_KIND; ++draw) {
            const GeneratedModel m = generator.make(scheme, bits, frameData, proposal);
            size_t width = 0;
            try {
              width = qfengine::Model::compile(qftest::blockModule(), paramsOf(m), m.signal)
                          ->inputWidth();
            } catch (const qfengine::BlockError&) {
              continue;  // a proposal the block refuses at compilation: no run to compare
            }
            ++compiled[kind];
            std::vector<double> input(width * static_cast<size_t>(m.frames));
            for (double& value : input) {
              // Every value is a legal symbol or bit, so an error in the reference run does not
              // come from the input's range.
              value = m.bits ? generator.between(0, 1) : generator.between(0, m.points - 1);
            }
            const Outcome plain = run(m, input, {});
            // Without a step there is nothing to tune before, and the draw below would get the
            // empty range 0 to -1.
            if (plain.steps == 0) continue;
            for (int p = 0; p < NUM_DIALOG_PARAMS; ++p) {
              // Steps count from 0, so the tune falls before a step that the reference run
              // completed.
              const auto step = static_cast<uint64_t>(generator.between(0, plain.steps - 1));
              std::vector<qfengine::Tune> tunes;
              tunes.push_back({step, p, qfcli::parseDialogParamValue(p, m.texts[p])});
              const Outcome tuned = run(m, input, std::move(tunes));
              ++runs;
              const std::string what = m.description + "; tune of " +
                                       std::string(qfengine::dialogParamRows()[p].option) +
                                       " before step " + std::to_string(step);
              // An error is a valid outcome too: the tuned run must then stop after as many steps,
              // with the same message and samples.
              if (tuned.error != plain.error || tuned.steps != plain.steps ||
                  tuned.values != plain.values) {
                ADD_FAILURE() << what << ": error \"" << tuned.error << "\" after " << tuned.steps
                              << " steps, without the tune \"" << plain.error << "\" after "
                              << plain.steps;
                // Leaves only the loop over parameters; the next draw still runs.
                break;  // one report a model
              }
            }
          }
        }
      }
    }
  }
  // Every kind of model took part, so that the property covers each of them.
  for (const auto& [kind, count] : compiled) EXPECT_GT(count, 0) << kind;
  // Guards against passing on too few comparisons, as when most models stop before their first
  // step.
  EXPECT_GT(runs, 1000);
}

}  // namespace
