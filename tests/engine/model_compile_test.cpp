// Model compilation through the real module: proposals in, settled ports and work vectors
// out, and the first block error reported.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/errors.h"
#include "engine/model.h"
#include "quarnelflux/engine_services.h"
#include "tests/engine/block_module.h"

namespace {

using qfengine::PortShape;
using qfengine::SignalOptions;
using qftest::compileModel;

// A negative numDims is clamped to 0 and gives an empty vector; unclamped, the end pointer would
// lie before the start.
std::vector<int32_t> dimsOf(const PortRecord& port) {
  return std::vector<int32_t>(port.dims, port.dims + std::max(port.numDims, 0));
}

// Only the dimensions are set. The signal mode keeps its default, which the first test below shows
// to be frame-based.
SignalOptions frameInput(std::vector<int32_t> dims) {
  SignalOptions signal;
  signal.inputDims = PortShape{std::move(dims)};
  return signal;
}

TEST(ModelCompile, DerivesTheOutputShapeFromTheInput) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> params;
    std::vector<int32_t> input;
    std::vector<int32_t> output;
  };
  // 8-PSK takes 3 bits a symbol: 12 bits are 4 symbols, and 4 samples each make 16. OQPSK takes 2
  // bits and gives 2N samples a symbol: 8 bits are 4 symbols of 4 samples, again 16. The last case
  // shows that a one-dimensional input stays one-dimensional at the output.
  const Case cases[] = {
      {{{"scheme", "psk"}, {"m-ary", "8"}, {"samples-per-symbol", "4"}}, {12, 1}, {16, 1}},
      {{{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, {8, 1}, {16, 1}},
      {{{"scheme", "psk"}, {"m-ary", "8"}, {"samples-per-symbol", "4"}}, {12}, {16}},
  };
  for (const Case& c : cases) {
    auto model = compileModel(c.params, frameInput(c.input));
    EXPECT_EQ(dimsOf(model->outputPort()), c.output);
    EXPECT_EQ(model->inputPort().frameData, FRAME_BASED);
    // No period was proposed, so this is the default of 1.0. A frame-based output keeps the
    // input's period, because the extra samples widen the frame instead of shortening the step.
    EXPECT_EQ(model->outputPort().sampleTime, 1.0);
  }
}

TEST(ModelCompile, ProposesOneSymbolWhenNoDimensionsAreGiven) {
  auto bits = compileModel({{"scheme", "psk"}, {"m-ary", "8"}});
  EXPECT_EQ(dimsOf(bits->inputPort()), std::vector<int32_t>{3});
  auto integers = compileModel({{"input-type", "integer"}});
  EXPECT_EQ(dimsOf(integers->inputPort()), std::vector<int32_t>{1});
  // The width follows the five points listed, not m-ary: the whole part of log2(5) is 2 bits,
  // where 16 points would need 4.
  auto general = compileModel({{"scheme", "general"},
                               {"m-ary", "16"},
                               {"const-real", "1,2,3,4,5"},
                               {"const-imag", "0,0,0,0,0"}});
  EXPECT_EQ(dimsOf(general->inputPort()), std::vector<int32_t>{2});
}

// The derivation runs backwards here: 12 output samples at 4 a symbol are 3 symbols, and 3 bits
// each make 9 input elements. The column shape carries over too.
TEST(ModelCompile, OutputProposalSetsTheInput) {
  SignalOptions signal;
  signal.outputDims = PortShape{{12, 1}};
  auto model =
      compileModel({{"scheme", "psk"}, {"m-ary", "8"}, {"samples-per-symbol", "4"}}, signal);
  EXPECT_EQ(dimsOf(model->inputPort()), (std::vector<int32_t>{9, 1}));
}

TEST(ModelCompile, SampleBasedRatesFollowTheSamplesPerSymbol) {
  struct Case {
    const char* scheme;
    qfengine::SampleTimePort port;
    double proposed;
    double input;
    double output;
  };
  // With N = 8, one PSK symbol spans 8 output samples and one OQPSK symbol 16. An input period of
  // 1 therefore becomes 1/8 or 1/16, and an output period of 0.125 becomes 1 or 2 at the input.
  // All these factors are powers of two, so the exact comparisons below hold without rounding.
  const Case cases[] = {
      {"psk", qfengine::SampleTimePort::input, 1.0, 1.0, 0.125},
      {"oqpsk", qfengine::SampleTimePort::input, 1.0, 1.0, 0.0625},
      {"psk", qfengine::SampleTimePort::output, 0.125, 1.0, 0.125},
      {"oqpsk", qfengine::SampleTimePort::output, 0.125, 2.0, 0.125},
      // Negative periods pass the block's tests and are scaled like any other.
      {"psk", qfengine::SampleTimePort::input, -2.0, -2.0, -0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    SignalOptions signal;
    signal.frameData = FRAME_SAMPLE_BASED;
    signal.sampleTimePort = c.port;
    signal.sampleTime = c.proposed;
    auto model =
        compileModel({{"scheme", c.scheme}, {"m-ary", "4"}, {"samples-per-symbol", "8"}}, signal);
    EXPECT_EQ(model->inputPort().sampleTime, c.input);
    EXPECT_EQ(model->outputPort().sampleTime, c.output);
    // A sample-based output is one element wide whatever N is; N shows only in the period.
    EXPECT_EQ(dimsOf(model->outputPort()), std::vector<int32_t>{1});
  }
}

TEST(ModelCompile, AnOutputRateGivesThePeriodOfAnOutputStep) {
  struct Case {
    const char* name;
    int32_t frameData;
    std::vector<int32_t> input;
    double output;  // the output period
    double inputPeriod;
  };
  // 8-PSK, N = 4: 12 bits are 4 symbols, 16 samples.
  const Case cases[] = {
      {"frame-based: the frame's samples over the rate", FRAME_BASED, {12}, 16 / 3e6, 16 / 3e6},
      {"sample-based: one sample", FRAME_SAMPLE_BASED, {3}, 1 / 3e6, 4 * (1 / 3e6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignalOptions signal = frameInput(c.input);
    signal.frameData = c.frameData;
    signal.outputSampleRate = 3e6;
    // The period and its port are set aside for the rate.
    signal.sampleTime = 5.0;
    auto model =
        compileModel({{"scheme", "psk"}, {"m-ary", "8"}, {"samples-per-symbol", "4"}}, signal);
    EXPECT_EQ(model->outputPort().sampleTime, c.output);
    // In a frame-based run both ports step together, while a sample-based input is held for N = 4
    // output steps, so its period is four times the output's.
    EXPECT_EQ(model->inputPort().sampleTime, c.inputPeriod);
    EXPECT_EQ(qfengine::elementsPerSecond(model->outputPort()),
              static_cast<double>(model->outputWidth()) / c.output);
  }
  PortRecord unclocked{};
  unclocked.width = 4;
  // Plain division would give infinity for a zero period, -4 for a negative one and 0 for an
  // infinite one. NaN marks all three as having no rate.
  for (double period : {0.0, -1.0, HUGE_VAL}) {
    unclocked.sampleTime = period;
    EXPECT_TRUE(std::isnan(qfengine::elementsPerSecond(unclocked))) << period;
  }
}

// The defaults are 16-QAM with bit input, so 12 elements are 3 symbols of 4 bits. That gives the
// widths checked at the end: 16 constellation points and 3 symbols.
TEST(ModelCompile, ListsTheSevenWorkVectorsAllocatedZeroFilled) {
  auto model = compileModel({}, frameInput({12, 1}));
  ASSERT_EQ(model->workVectors().size(), 7u);
  // The order matters as well as the names, since tests pick vectors by index, such as
  // workVectors()[0] for the constellation.
  const char* names[] = {"constellation", "symbolReady",   "symbols",      "delayedSymbols",
                         "dpskPhase",     "sampleCounter", "symbolCounter"};
  for (size_t i = 0; i < 7; ++i) {
    const WorkVectorRecord& vector = model->workVectors()[i];
    ASSERT_NE(vector.name, nullptr);
    EXPECT_STREQ(vector.name, names[i]);
    ASSERT_NE(vector.data, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(vector.data);
    // The entry size differs between vectors, so the zero fill is checked byte by byte over the
    // whole allocation. The model has not been started, so the zeros must come from compilation.
    const size_t size = static_cast<size_t>(vector.width) * workEntryBytes(vector);
    for (size_t b = 0; b < size; ++b) ASSERT_EQ(bytes[b], 0) << names[i];
  }
  EXPECT_EQ(model->workVectors()[0].width, 16);
  EXPECT_EQ(model->workVectors()[2].width, 3);
}

TEST(ModelCompile, ReportsTheFirstBlockErrorExactly) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> params;
    SignalOptions signal;
    const char* message;
  };
  SignalOptions columns = frameInput({4, 2});
  // The three periods tested in this file fail or pass differently: -1 fails propagation, 0 is
  // refused as not discrete, and -2 in the rates test above compiles.
  SignalOptions minusOne;  // a period that leaves the port unset
  minusOne.sampleTime = -1.0;
  SignalOptions offset;
  offset.offset = -0.5;
  SignalOptions discrete;
  discrete.sampleTime = 0.0;
  // Messages are compared whole, including the leading space of the phase offset one. An empty
  // parameter list leaves the defaults, so the signal is then the only thing wrong.
  const Case cases[] = {
      {{{"input-type", "1.5"}}, {}, "Input type parameter is outside of expected range."},
      {{{"phase-offset", "-inf"}}, {}, " Phase offset parameter must be a real valued scalar."},
      {{}, columns, "In frame-based mode, inputs must be scalars or column vectors."},
      {{}, minusOne, "Sample time propagation failed."},
      {{}, offset, "Non-zero sample time offsets not allowed."},
      {{}, discrete, "Input signal must be discrete."},
  };
  for (const Case& c : cases) {
    try {
      // The returned model is dropped at once: the error has to come from compilation itself, not
      // from a later start or step.
      compileModel(c.params, c.signal);
      ADD_FAILURE() << "compiled, expected " << c.message;
    } catch (const qfengine::BlockError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(ModelCompile, RecordIsLiveOnlyWhileTheModelExists) {
  // Declared outside the inner scope so that the address outlives the model and can be looked up
  // again after its destruction.
  double address = 0.0;
  {
    auto model = compileModel({});
    address = vekRecordAddress(&model->record());
    EXPECT_EQ(vekLookupRecord(address), &model->record());
  }
  EXPECT_EQ(vekLookupRecord(address), nullptr);
}

TEST(ModelCompile, ModuleNameComesFromTheFileName) {
  // A module file renamed away from the block's name fails the block's name check.
  std::string pattern = (std::filesystem::temp_directory_path() / "qfengine.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the
  // result points into that buffer.
  const std::filesystem::path dir = mkdtemp(pattern.data());
  const auto copy = dir / "quarnelflu.so";
  std::filesystem::copy_file(qftest::blockModulePath(), copy);
  // Loading under another name succeeds. The name is the file name without its extension, and it
  // is checked against the block's own only when a model is compiled.
  auto renamed = qfengine::Module::load(copy.string());
  EXPECT_EQ(renamed->name(), "quarnelflu");
  try {
    qfengine::Model::compile(renamed, qfengine::DialogParams(), {});
    ADD_FAILURE() << "compiled under the wrong name";
  } catch (const qfengine::BlockError& error) {
    EXPECT_STREQ(error.what(),
                 "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                 "quarnelflux\", whereas name of the S-function VEK file is \"quarnelflu\". The "
                 "source needs to be updated");
  }
  // The module is still loaded at this point; on a POSIX system a mapped library file can be
  // removed from its directory while in use.
  std::filesystem::remove_all(dir);
}

TEST(ModelCompile, ModuleLoadFailureNamesThePath) {
  try {
    qfengine::Module::load("/nonexistent/quarnelflux.so");
    ADD_FAILURE();
  } catch (const qfengine::ModuleError& error) {
    // Only the path is looked for, so the rest of the message is free to vary.
    EXPECT_NE(std::string(error.what()).find("/nonexistent/quarnelflux.so"), std::string::npos);
  }
}

TEST(ModelCompile, RefusesToAllocateAbsurdWidths) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> params;
    std::vector<int32_t> input;
    const char* message;
  };
  // The cases reach different limits. The first asks for 2^30 constellation points. The second
  // gives 1000 symbols of 100000 samples, 10^8 elements. The third multiplies to 10^10, which does
  // not fit in 32 bits. The last has 33 dimensions of 1, a product of just 1, so only the count of
  // entries can refuse it.
  const Case cases[] = {
      {{{"scheme", "psk"}, {"input-type", "integer"}, {"m-ary", "1073741824"}},
       {1},
       "Work vector 0 (constellation) has width 1073741824, which the engine cannot allocate."},
      {{{"scheme", "psk"},
        {"input-type", "integer"},
        {"m-ary", "4"},
        {"samples-per-symbol", "100000"}},
       {1000},
       "The output port width 100000000 is more than the engine can allocate."},
      {{{"scheme", "psk"}, {"input-type", "integer"}, {"m-ary", "4"}},
       {100000, 100000},
       "The proposed port dimensions have more than 2147483647 elements."},
      {{}, std::vector<int32_t>(33, 1), "The proposed port dimensions have more than 32 entries."},
  };
  for (const Case& c : cases) {
    try {
      compileModel(c.params, frameInput(c.input));
      ADD_FAILURE() << "compiled, expected " << c.message;
    } catch (const qfengine::BlockError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
