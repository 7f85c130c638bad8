// A streaming run writes each step straight into the caller's memory; the values must be the
// bytes of a whole run that sends the port's own buffer to a sink, as qfmod's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/errors.h"
#include "engine/run.h"
#include "engine/streaming_run.h"
#include "tests/engine/block_module.h"
#include "tests/engine/carrying_models.h"

namespace {

using qfengine::PortShape;
using qfengine::SignalOptions;
using qfengine::StreamingRun;
using qftest::compileModel;
using qftest::ModelCase;
using qftest::VectorSink;
using qftest::VectorSource;

// A value the block never writes: what the caller's memory holds before a feed, so that an
// element left as it was shows.
const double UNTOUCHED = std::bit_cast<double>(uint64_t{0x7ff8'dead'beef'0001});

std::vector<uint64_t> bitsOf(std::span<const double> values) {
  std::vector<uint64_t> bits;
  for (double value : values) bits.push_back(std::bit_cast<uint64_t>(value));
  return bits;
}

// The carrying models and one whose output is 3N for one OQPSK symbol: the block writes its
// 2N samples and leaves the last N elements, which hold zero in the port's own buffer.
std::vector<ModelCase> cases() {
  std::vector<ModelCase> models = qftest::carryingModels();
  SignalOptions wide;
  wide.outputDims = PortShape{{6}};
  models.push_back({"OQPSK frame wider than its samples",
                    [=] {
                      return compileModel(
                          {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, wide);
                    },
                    2});
  return models;
}

std::vector<double> randomValues(size_t count, uint32_t bound) {
  std::mt19937 generator(7);
  std::vector<double> values(count);
  for (double& value : values) value = static_cast<double>(generator() % bound);
  return values;
}

// The whole run's output through a sink, and whether a block error stopped it.
struct SinkRun {
  std::vector<double> values;
  bool stopped = false;
};

SinkRun sinkRun(const ModelCase& c, const std::vector<double>& values) {
  auto model = c.compile();
  VectorSource source(values);
  VectorSink sink;
  try {
    qfengine::runModel(*model, source, sink, {});
  } catch (const qfengine::BlockError&) {
    return {sink.values, true};  // every step before the failing one
  }
  return {sink.values, false};
}

TEST(StreamingRun, FeedsInPiecesIntoCallerMemoryWithTheBytesOfASinkRun) {
  for (const ModelCase& c : cases()) {
    StreamingRun run(c.compile());
    const size_t width = run.model().inputWidth();
    const std::vector<double> values = randomValues(width * 12, c.valueBound);
    const std::vector<double> expected = sinkRun(c, values).values;

    std::vector<double> output(expected.size(), UNTOUCHED);
    size_t written = 0;
    const std::span<const double> all(values);
    // Uneven pieces, an empty one among them.
    for (const auto& [first, frames] : {std::pair{0, 1}, {1, 0}, {1, 5}, {6, 6}}) {
      const std::span<const double> piece = all.subspan(first * width, frames * width);
      const size_t count = run.outputValues(piece.size());
      run.feed(piece, std::span<double>(output).subspan(written, count));
      written += count;
    }
    EXPECT_EQ(written, output.size()) << c.name;
    EXPECT_EQ(bitsOf(output), bitsOf(expected)) << c.name;
  }
}

TEST(StreamingRun, FeedsFloatsRoundedAsTheCf32SinkRoundsThem) {
  std::vector<ModelCase> models = cases();
  // 2048 values a frame: four frames a batch, so that twelve cross batches.
  SignalOptions frames;
  frames.inputDims = PortShape{{64}};
  models.push_back({"frames across batches",
                    [=] {
                      return compileModel({{"samples-per-symbol", "64"}}, frames);
                    },
                    2});
  for (const ModelCase& c : models) {
    StreamingRun run(c.compile());
    const size_t width = run.model().inputWidth();
    const std::vector<double> values = randomValues(width * 12, c.valueBound);
    const std::vector<double> doubles = sinkRun(c, values).values;
    std::vector<float> expected(doubles.size());
    for (size_t i = 0; i < doubles.size(); ++i) expected[i] = static_cast<float>(doubles[i]);

    std::vector<float> output(expected.size(), -7.0F);
    size_t written = 0;
    const std::span<const double> all(values);
    for (const auto& [first, count] : {std::pair{0, 1}, {1, 0}, {1, 11}}) {
      const std::span<const double> piece = all.subspan(first * width, count * width);
      const size_t floats = run.outputValues(piece.size());
      run.feed(piece, std::span<float>(output).subspan(written, floats));
      written += floats;
    }
    EXPECT_EQ(written, output.size()) << c.name;
    EXPECT_EQ(0, std::memcmp(output.data(), expected.data(), output.size() * sizeof(float)))
        << c.name;
  }
}

TEST(StreamingRun, BadValueAnywhereKeepsTheEarlierStepsAndLeavesTheLaterOnes) {
  for (const ModelCase& c : cases()) {
    StreamingRun probe(c.compile());
    const size_t width = probe.model().inputWidth();
    const std::vector<double> good = randomValues(width * 4, c.valueBound);
    const size_t count = probe.outputValues(good.size());
    for (size_t bad = 0; bad < good.size(); ++bad) {
      std::vector<double> values = good;
      values[bad] = 7.5;
      const SinkRun reference = sinkRun(c, values);

      StreamingRun run(c.compile());
      std::vector<double> output(count, UNTOUCHED);
      if (!reference.stopped) {
        // An element past the frame's last whole symbol, which the block never reads.
        run.feed(values, output);
        EXPECT_EQ(bitsOf(output), bitsOf(reference.values)) << c.name << " at " << bad;
        continue;
      }
      EXPECT_THROW(run.feed(values, output), qfengine::BlockError) << c.name << " at " << bad;
      EXPECT_TRUE(run.stopped());
      // Every frame before the bad value's; after the failing step, the memory as it was.
      const size_t kept = reference.values.size();
      ASSERT_EQ(kept, bad / width * count / 4) << c.name << " at " << bad;
      const size_t failing = 2 * run.model().outputWidth();
      std::vector<double> expected = reference.values;
      expected.resize(count, UNTOUCHED);
      std::copy_n(output.begin() + kept, failing, expected.begin() + kept);
      EXPECT_EQ(bitsOf(output), bitsOf(expected)) << c.name << " at " << bad;
    }
  }
}

TEST(StreamingRun, RefusesWhatDoesNotFitBeforeAnyStep) {
  StreamingRun run(compileModel({{"samples-per-symbol", "2"}}));  // four bits a frame
  EXPECT_EQ(run.outputValues(8), 8u);                             // two symbols, two samples each
  EXPECT_THROW(run.outputValues(6), qfengine::UsageError);
  EXPECT_THROW(run.outputValues(std::numeric_limits<size_t>::max() - 3), qfengine::UsageError);
  const std::vector<double> values(8, 0.0);
  std::vector<double> output(6, UNTOUCHED);
  EXPECT_THROW(run.feed(values, output), std::invalid_argument);
  EXPECT_EQ(run.steps(), 0u);
  EXPECT_EQ(bitsOf(output), bitsOf(std::vector<double>(6, UNTOUCHED)));
}

TEST(ModelStep, IntoCallerMemoryLeavesThePortsOwnBuffer) {
  SignalOptions signal;
  signal.inputDims = PortShape{{4}};
  auto model = compileModel({}, signal);  // 16-QAM, one symbol a frame
  model->start();
  const std::vector<double> bits = {0, 0, 0, 0};
  std::vector<double> into(2, UNTOUCHED);
  model->stepInto(true, bits, into);
  EXPECT_NE(std::bit_cast<uint64_t>(into[0]), std::bit_cast<uint64_t>(UNTOUCHED));
  EXPECT_EQ(model->outputPort().signal, model->outputBuffer().data());
  EXPECT_EQ(bitsOf(model->outputBuffer()), bitsOf(std::vector<double>(2, 0.0)));
  EXPECT_EQ(bitsOf(model->step(true, bits)), bitsOf(into));
  std::vector<double> wrong(4);
  EXPECT_THROW(model->stepInto(true, bits, wrong), std::invalid_argument);
}

}  // namespace
