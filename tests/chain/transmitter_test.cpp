// The transmit chain gives the engine's run of the block followed by the pulse filter: for a
// whole run into a sink and for a stream fed in pieces of any whole number of frames, as
// doubles and as floats, the filter's tail only on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <type_traits>
#include <vector>

#include "chain/transmitter.h"
#include "engine/float_conversion.h"
#include "tests/engine/block_module.h"
#include "tests/receiver/model_fixture.h"

namespace {

// Checks Transmitter against a reference put together by hand. build compiles a case's options
// into a model and its pulse stage; expected runs such a model through the engine alone and shapes
// all of its samples in one call. The tests feed the same input to a Transmitter as a whole run,
// as a stream in pieces or frame by frame, and compare the values exactly, with no tolerance.
// expected builds a new model on each call, so the reference starts from rest.
struct Case {
  const char* name;
  qftest::OptionTexts options;
  qfshaping::Pulse pulse;
  // A case that ends after its pulse, as all but the last do, is frame based.
  int32_t frameData = FRAME_BASED;
};

// Sets both rolloff and bt whatever the shape, so one helper serves the rrc and the gaussian
// cases.
qfshaping::Pulse pulseOf(qfshaping::PulseShape shape) {
  qfshaping::Pulse pulse;
  pulse.shape = shape;
  pulse.rolloff = 0.25;
  pulse.bt = 0.5;
  return pulse;
}

// Two tests take CASES[1] by index, and the frame test needs a scheme without memory between
// frames there, so 16-qam-rrc has to stay second.
const std::vector<Case> CASES = {
    {"qpsk-rect", {{"scheme", "psk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}}, {}},
    {"16-qam-rrc",
     {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}},
     pulseOf(qfshaping::PulseShape::rrc)},
    {"8-psk-gaussian",
     {{"scheme", "psk"}, {"m-ary", "8"}, {"samples-per-symbol", "5"}},
     pulseOf(qfshaping::PulseShape::gaussian)},
    {"oqpsk-rect", {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, {}},
    {"oqpsk-rrc",
     {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}},
     pulseOf(qfshaping::PulseShape::rrc)},
    {"dpsk-rrc-sample-based",
     {{"scheme", "dpsk"}, {"m-ary", "8"}, {"samples-per-symbol", "4"}},
     pulseOf(qfshaping::PulseShape::rrc),
     FRAME_SAMPLE_BASED},
};

// shaping is empty when there is no pulse stage to apply; the block's samples are then already the
// chain's output.
struct Built {
  std::unique_ptr<qfengine::Model> model;
  std::optional<qfshaping::Shaping> shaping;
};

// The block's model as a shaped run compiles it, with its pulse stage.
Built build(const Case& c) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : c.options) {
    // The result is dereferenced unchecked, so the option names in CASES must be ones the engine
    // knows.
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  Built built;
  // Has to come before the compile, which moves params away.
  built.shaping = qfshaping::shapeModel(c.pulse, params);
  qfengine::SignalOptions signal;
  signal.frameData = c.frameData;
  built.model = qfengine::Model::compile(qftest::blockModule(), std::move(params), signal);
  return built;
}

// What the chain should give: the engine's run of the block, then the pulse over all of it
// at once and, with `tail`, the filter's tail.
std::vector<double> expected(const Case& c, const std::vector<double>& input, bool tail) {
  Built built = build(c);
  qftest::VectorSource source(input);
  qftest::VectorSink block;
  qfengine::runModel(*built.model, source, block, {});
  if (!built.shaping) return block.values;
  qfshaping::PulseShaper shaper(built.shaping->pulse, built.shaping->samplesPerSymbol,
                                built.shaping->branches);
  // The factor applies to the count of doubles: 10 block values at a factor of 4 make 40 shaped
  // ones.
  std::vector<double> shaped(block.values.size() * static_cast<size_t>(shaper.factor()));
  shaper.shape(block.values, shaped.data());
  if (tail) {
    // tailSamples counts complex samples, hence two doubles for each.
    shaped.resize(shaped.size() + 2 * shaper.tailSamples());
    // The tail starts where the shaped samples end, and the same shaper writes it because it
    // flushes what shape left in the filter. The pointer is taken after the resize, which may move
    // the buffer.
    shaper.writeTail(shaped.data() + block.values.size() * static_cast<size_t>(shaper.factor()));
  }
  return shaped;
}

// Builds a model only to learn its frame width, so the input is always a whole number of frames.
// The seed is fixed and the standard defines mt19937_64 exactly, so a case gets the same zeros and
// ones on each call and machine.
std::vector<double> randomInput(const Case& c, size_t frames) {
  const size_t width = build(c).model->inputWidth();
  std::mt19937_64 random(11);
  std::vector<double> input(frames * width);
  for (double& value : input) value = static_cast<double>(random() % 2);
  return input;
}

TEST(Transmitter, ARunGivesTheBlocksSamplesShapedWithTheTailOnRequest) {
  for (const Case& c : CASES) {
    const std::vector<double> input = randomInput(c, 301);
    for (const bool tail : {false, true}) {
      // The transmitter takes the model over, so each run needs one of its own.
      Built built = build(c);
      qfchain::Transmitter transmitter(std::move(built.model), built.shaping);
      qftest::VectorSource source(input);
      qftest::VectorSink samples;
      transmitter.run(source, samples, {}, tail);
      EXPECT_EQ(samples.values, expected(c, input, tail)) << c.name << " tail " << tail;
    }
  }
}

TEST(Transmitter, ARunHandsTheBlocksOwnSamplesBesideOnRequest) {
  const Case& c = CASES[1];
  const std::vector<double> input = randomInput(c, 50);
  Built built = build(c);
  qfchain::Transmitter transmitter(std::move(built.model), built.shaping);
  qftest::VectorSource source(input);
  qftest::VectorSink samples;
  qftest::VectorSink block;
  transmitter.run(source, samples, {}, false, &block);
  EXPECT_EQ(samples.values, expected(c, input, false));
  // Holds because no tail was asked for; a tail would add samples that no block sample stands
  // behind.
  EXPECT_EQ(block.values.size() * transmitter.factor(), samples.values.size());
}

// Piece lengths in frames, repeated until the input is used up.
const std::vector<std::vector<size_t>> CUTS = {{1}, {3}, {1000}, {1, 7, 2, 45}};

// Streams the input in pieces of cuts[0], cuts[1] and so on, starting over when the list ends, and
// joins the outputs. The lengths are in frames, so each is multiplied by the frame width.
template <class Value>
std::vector<Value> streamed(const Case& c, const std::vector<double>& input,
                            const std::vector<size_t>& cuts, bool tail) {
  Built built = build(c);
  qfchain::Transmitter transmitter(std::move(built.model), built.shaping);
  transmitter.stream();
  const size_t width = transmitter.model().inputWidth();
  std::vector<Value> out;
  size_t at = 0;
  for (size_t cut = 0; at < input.size(); ++cut) {
    // The last piece shrinks to what is left. With 301 frames and cuts 1, 7, 2, 45, five rounds
    // take 275 frames, then 1, 7 and 2 follow and the last piece is 16 instead of 45.
    const size_t values = std::min(cuts[cut % cuts.size()] * width, input.size() - at);
    const size_t first = out.size();
    // The output is sized before the feed, and the span is made after the resize because that may
    // move the buffer.
    out.resize(first + transmitter.outputValues(values));
    transmitter.feed(std::span<const double>(input).subspan(at, values),
                     std::span<Value>(out).subspan(first));
    at += values;
  }
  // Only the double instantiation writes a tail; with float the flag has no effect, and the
  // callers pass false.
  if constexpr (std::is_same_v<Value, double>) {
    if (tail) {
      const size_t first = out.size();
      out.resize(first + transmitter.tailValues());
      transmitter.writeTail(std::span<double>(out).subspan(first));
    }
  }
  return out;
}

TEST(Transmitter, AStreamCutIntoAnyWholeFramesGivesTheSamplesOfOneRun) {
  for (const Case& c : CASES) {
    const std::vector<double> input = randomInput(c, 301);
    const std::vector<double> whole = expected(c, input, false);
    std::vector<float> rounded(whole.size());
    // The float stream has to equal the double samples rounded once at the end, so the arithmetic
    // before that must not depend on the output type.
    qfengine::convertToFloat(whole, rounded.data());
    for (const std::vector<size_t>& cuts : CUTS) {
      const std::string label = std::string(c.name) + " cut " + std::to_string(cuts[0]);
      EXPECT_EQ(streamed<double>(c, input, cuts, false), whole) << label;
      EXPECT_EQ(streamed<float>(c, input, cuts, false), rounded) << label;
    }
    // 301 frames are exactly 43 pieces of 7, so the tail here follows a full last piece.
    EXPECT_EQ(streamed<double>(c, input, {7}, true), expected(c, input, true)) << c.name;
  }
}

TEST(Transmitter, EachFrameSentAloneIsShapedFromRest) {
  const Case& c = CASES[1];  // 16-QAM keeps no state from frame to frame
  const std::vector<double> input = randomInput(c, 2);
  Built built = build(c);
  qfchain::Transmitter transmitter(std::move(built.model), built.shaping);
  transmitter.startFrames();
  const size_t width = transmitter.model().inputWidth();
  for (size_t frame = 0; frame < 2; ++frame) {
    // This frame's values alone, so that expected shapes them with nothing before them.
    const std::vector<double> values(input.begin() + frame * width,
                                     input.begin() + (frame + 1) * width);
    std::copy(values.begin(), values.end(), transmitter.frameInput().begin());
    const std::span<const double> sent = transmitter.sendFrame();
    // The second frame is the telling one: filter state left over from the first would change its
    // samples.
    EXPECT_EQ(std::vector<double>(sent.begin(), sent.end()), expected(c, values, false)) << frame;
  }
}

}  // namespace
