// Whole runs through the real module, compared with values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include "cli/options/dialog_param_text.h"
#include "engine/errors.h"
#include "engine/run.h"
#include "engine/schedule.h"
#include "tests/engine/block_module.h"
#include "tests/engine/carrying_models.h"

namespace {

using qfengine::PortShape;
using qfengine::SignalOptions;
using qftest::compileModel;
using qftest::VectorSink;
using qftest::VectorSource;

constexpr double R = 0.70710678118654752;  // sqrt(1/2)

void expectSamples(const std::vector<double>& interleaved,
                   const std::vector<std::pair<double, double>>& expected) {
  // Each expected pair takes two doubles, real then imaginary. ASSERT_EQ returns from this helper
  // on a size mismatch, which keeps the indexing below in range, but the calling test carries on.
  ASSERT_EQ(interleaved.size(), 2 * expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(interleaved[2 * i], expected[i].first, 1e-12) << "element " << i;
    EXPECT_NEAR(interleaved[2 * i + 1], expected[i].second, 1e-12) << "element " << i;
  }
}

std::vector<qfengine::Tune> noTunes() {
  return {};
}

// Steps count from 0, and the change takes effect before the given step is processed. The text
// goes through the same parser as paramsOf uses, so a tuned value and a compiled one are read
// alike.
qfengine::Tune tune(uint64_t step, const char* name, const char* value) {
  int index = *qfengine::findDialogParam(name);
  return qfengine::Tune{step, index, qfcli::parseDialogParamValue(index, value)};
}

// Bits 00 11 01 give the points of index 0, 3 and 1; each symbol's quadrature part starts
// half a symbol after its in-phase part, in both signal modes.
const std::vector<std::pair<double, double>> OQPSK_ELEMENTS = {{R, 0},  {R, 0},  {R, R},   {R, R},
                                                               {-R, R}, {-R, R}, {-R, -R}, {-R, -R},
                                                               {R, -R}, {R, -R}, {R, -R},  {R, -R}};

TEST(ModelRun, OqpskFrameOfThreeSymbols) {
  SignalOptions signal;
  signal.inputDims = PortShape{{6, 1}};
  auto model =
      compileModel({{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, signal);
  VectorSource source({0, 0, 1, 1, 0, 1});
  VectorSink sink;
  qfengine::runModel(*model, source, sink, noTunes());
  // Six bits at two per symbol are three symbols, and each gives 2N = 4 output samples for N = 2.
  // All 12 elements therefore come out of a single step.
  EXPECT_EQ(sink.steps, 1);
  expectSamples(sink.values, OQPSK_ELEMENTS);
}

TEST(ModelRun, OqpskSampleBasedHoldsEachSymbolForFourSteps) {
  SignalOptions signal;
  signal.frameData = FRAME_SAMPLE_BASED;
  auto model =
      compileModel({{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, signal);
  VectorSource source({0, 0, 1, 1, 0, 1});
  VectorSink sink;
  qfengine::runModel(*model, source, sink, noTunes());
  // Here each step gives one element, so the 12 elements of the frame-based run take 12 steps:
  // three input hits, each followed by three steps that take no new input.
  EXPECT_EQ(sink.steps, 12);  // the last symbol's 2N output samples end the run
  expectSamples(sink.values, OQPSK_ELEMENTS);
}

TEST(ModelRun, PskSampleBasedRepeatsTheHeldSymbol) {
  SignalOptions signal;
  signal.frameData = FRAME_SAMPLE_BASED;
  auto model = compileModel(
      {{"scheme", "psk"}, {"m-ary", "4"}, {"input-type", "integer"}, {"samples-per-symbol", "2"}},
      signal);
  VectorSource source({0, 1, 2});
  VectorSink sink;
  qfengine::runModel(*model, source, sink, noTunes());
  // Integer k lands at an angle of k * 90 degrees, so 0, 1, 2 give 1, j, -1. Each point appears
  // twice for two samples per symbol, the second time from the held input.
  expectSamples(sink.values, {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}, {-1, 0}});
}

TEST(ModelRun, DpskAccumulatesThePhase) {
  auto model = compileModel({{"scheme", "dpsk"}, {"m-ary", "4"}, {"input-type", "integer"}});
  VectorSource source({1, 1, 1, 1});
  VectorSink sink;
  qfengine::runModel(*model, source, sink, noTunes());
  // Each input of 1 advances the running phase by 90 degrees: 90, 180, 270, then 360, which is
  // back at (1, 0).
  expectSamples(sink.values, {{0, 1}, {-1, 0}, {0, -1}, {1, 0}});
}

TEST(ModelRun, BadValueStopsTheRunAfterTheEarlierFrames) {
  auto model = compileModel({});  // 16-QAM, four bits a frame
  // In frames of four this is 0000, 0001, 0200, 1111. The 2 in the third frame stops the run, so
  // the sink has two steps and the last frame is never processed.
  VectorSource source({0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, 1, 1, 1});
  VectorSink sink;
  try {
    qfengine::runModel(*model, source, sink, noTunes());
    ADD_FAILURE() << "ran past a bad value";
  } catch (const qfengine::BlockError& error) {
    EXPECT_STREQ(error.what(), "Input must be binary.");
  }
  EXPECT_EQ(sink.steps, 2);
  const double frame[4] = {0, 0, 0, 0};
  // The frame of zeros is valid input, so the logic_error comes from the model's state: once a
  // step has failed, it takes no more.
  EXPECT_THROW(model->step(true, frame), std::logic_error);
}

TEST(ModelRun, TuningRebuildsTheTableBeforeItsStep) {
  auto model = compileModel({{"scheme", "psk"}, {"m-ary", "4"}, {"input-type", "integer"}});
  VectorSource source({0, 0, 0});
  VectorSink sink;
  std::vector<qfengine::Tune> tunes;
  // The offset is pi/2, which turns the point for input 0 from (1, 0) to (0, 1). Step 0 keeps the
  // old table, and steps 1 and 2 use the new one.
  tunes.push_back(tune(1, "phase-offset", "1.5707963267948966"));
  tunes.push_back(tune(9, "phase-offset", "3"));  // past the end: never applied
  qfengine::runModel(*model, source, sink, std::move(tunes));
  expectSamples(sink.values, {{1, 0}, {0, 1}, {0, 1}});
}

TEST(ModelRun, RejectedTuneEndsTheRunWithoutProcessingIt) {
  auto model = compileModel({{"scheme", "psk"}, {"m-ary", "4"}, {"input-type", "integer"}});
  VectorSource source({0, 0, 0});
  VectorSink sink;
  std::vector<qfengine::Tune> tunes;
  // The option parser accepts "inf" as a number; it is the model that rejects it, when runModel
  // applies the tune before step 1. Only the output of step 0 has reached the sink by then.
  tunes.push_back(tune(1, "phase-offset", "inf"));
  try {
    qfengine::runModel(*model, source, sink, std::move(tunes));
    ADD_FAILURE() << "accepted an infinite phase offset";
  } catch (const qfengine::BlockError& error) {
    EXPECT_STREQ(error.what(), " Phase offset parameter must be a real valued scalar.");
  }
  EXPECT_EQ(sink.steps, 1);
  // No flag 118 after the failed check: the table still holds the first build.
  const auto* table = static_cast<const double*>(model->workVectors()[0].data);
  EXPECT_EQ(table[0], 1.0);
}

TEST(ModelRun, RefusesModelsThatCannotRun) {
  SignalOptions negative;
  negative.sampleTime = -2.0;
  SignalOptions empty;
  empty.inputDims = PortShape{{0}};
  struct Case {
    SignalOptions signal;
    const char* message;
  };
  const Case cases[] = {
      {negative, "Cannot run: the sample times must be positive and finite (input -2, output -2)."},
      {empty, "Cannot run: the input port has no elements."},
  };
  for (const Case& c : cases) {
    // Compilation stays outside the try block because both models must compile: the refusal has to
    // come from runModel, before anything is written.
    auto model = compileModel({{"input-type", "integer"}}, c.signal);
    VectorSource source({1, 2, 3});
    VectorSink sink;
    try {
      qfengine::runModel(*model, source, sink, noTunes());
      ADD_FAILURE() << "ran, expected " << c.message;
    } catch (const qfengine::BlockError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(sink.steps, 0);
  }
}

// runModel fills the input port in place and sends the port's output; stepping with a copy of
// each frame must give the same bytes, in models whose state carries from step to step (the
// DPSK phase, the OQPSK delay, the sample held between input hits) and across a tune.
TEST(ModelRun, RunningInPlaceMatchesSteppingWithCopiedFrames) {
  const int phase = *qfengine::findDialogParam("phase-offset");
  for (const qftest::ModelCase& c : qftest::carryingModels()) {
    auto reference = c.compile();
    const size_t width = reference->inputWidth();
    // The fixed seed gives the same values on every execution, so a mismatch can be reproduced.
    std::mt19937 generator(7);
    // Whole frames for exactly 12 input hits, so the source runs out on a frame boundary.
    std::vector<double> values(width * 12);
    for (double& value : values) value = static_cast<double>(generator() % c.valueBound);

    std::vector<double> stepped;
    const qfengine::Schedule schedule = qfengine::scheduleFor(*reference);
    reference->start();
    std::span<const double> input;
    size_t next = 0;
    for (uint64_t step = 0;; ++step) {
      const bool inputHit = schedule.inputHit(step);
      if (inputHit) {
        // The end is tested only at an input hit, so the steps that still hold the last input are
        // run before the loop stops.
        if (next == values.size()) break;
        input = std::span<const double>(values).subspan(next, width);
        next += width;
      }
      // For the sample-based OQPSK model, input hits fall on steps 0, 4, 8 and so on, so a tune at
      // step 5 lands in the middle of a held symbol. As in runModel, it must come before the step
      // it applies to.
      if (step == 5) reference->tune(phase, qfcli::parseDialogParamValue(phase, "0.5"));
      const std::span<const double> out = reference->step(inputHit, input);
      stepped.insert(stepped.end(), out.begin(), out.end());
    }
    reference->finish();

    // A fresh model is needed, because the reference one has already advanced its phase, delay and
    // held sample.
    auto model = c.compile();
    VectorSource source(values);
    VectorSink sink;
    std::vector<qfengine::Tune> tunes;
    tunes.push_back(tune(5, "phase-offset", "0.5"));
    qfengine::runModel(*model, source, sink, std::move(tunes));
    // Compared without a tolerance, unlike expectSamples: both runs do the same arithmetic on the
    // same values, so even a difference in the last bit means the two paths diverged.
    EXPECT_EQ(sink.values, stepped) << c.name;
  }
}

}  // namespace
