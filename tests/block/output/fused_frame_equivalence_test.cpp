// The fused frame path against the plain one: for every kernel set this machine runs, the
// same output bits, the same work-vector bytes and the same message, over every scheme it
// takes, both orderings and input types, frame shapes, N, narrow and wide ports, and frames
// with a bad value at every position. Frames it does not take must be left untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "block/mapping/fused_frame_path.h"
#include "block/mapping/kernels/frame_kernels.h"
#include "block/mapping/map_symbols.h"
#include "block/output/fast_frame_paths.h"
#include "block/output/output_paths.h"
#include "block/output/outputs.h"
#include "block/rules/symbol_work.h"
#include "support/mapping_block.h"

namespace qftest {
namespace {

constexpr double UNTOUCHED = -777.25;
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

struct Scenario {
  int32_t scheme = SCHEME_QAM;
  double m = 16;
  int32_t inputType = INPUT_BIT;
  int32_t ordering = ORDER_GRAY;
  int32_t symbols = 3;   // S
  int32_t trailing = 0;  // bit input: values after the last whole symbol, never read
  int32_t samples = 1;   // N
  int32_t frameData = FRAME_BASED;
  int32_t outputSlack = 0;  // output elements beyond a whole frame (negative: a narrower port)
  std::vector<std::pair<int, Param>> overrides = {};

  int32_t valuesPerSymbol() const {
    if (inputType == INPUT_INTEGER) return 1;
    int exponent = 0;
    std::frexp(scheme == SCHEME_GENERAL ? 5.0 : m, &exponent);
    return exponent - 1;
  }
  int32_t width() const { return symbols * valuesPerSymbol() + trailing; }
  // OQPSK sends two halves of N samples a symbol.
  int32_t outputElements() const {
    return std::max(0, (scheme == SCHEME_OQPSK ? 2 : 1) * symbols * samples + outputSlack);
  }
  double lastIndex() const {
    if (scheme == SCHEME_OQPSK) return 3.0;
    return (scheme == SCHEME_GENERAL ? 5.0 : m) - 1.0;
  }
  std::string describe() const {
    std::ostringstream text;
    text << "scheme " << scheme << " M " << m << " input " << inputType << " ordering " << ordering
         << " S " << symbols << "+" << trailing << " N " << samples << " frame " << frameData
         << " slack " << outputSlack;
    return text.str();
  }
};

// A general constellation of five points, with a negative zero whose sign must survive.
const std::vector<std::pair<int, Param>> GENERAL_POINTS = {
    {PARAM_CONST_REAL, Param({0.5, -0.0, -1.25, 3.0, 1e-300})},
    {PARAM_CONST_IMAG, Param({-0.0, 2.0, 0.75, -4.5, -1e300})}};

std::unique_ptr<TestBlock> blockFor(const Scenario& scenario) {
  std::vector<std::pair<int, Param>> overrides = scenario.overrides;
  overrides.emplace_back(PARAM_ORDERING, Param(scenario.ordering));
  overrides.emplace_back(PARAM_SAMPLES_PER_SYMBOL, Param(double(scenario.samples)));
  overrides.emplace_back(PARAM_PHASE_OFFSET, Param(scenario.scheme == SCHEME_DPSK ? -0.5 : 0.3));
  if (scenario.scheme == SCHEME_GENERAL) {
    overrides.insert(overrides.end(), GENERAL_POINTS.begin(), GENERAL_POINTS.end());
  }
  auto block = mappingBlock({.scheme = scenario.scheme,
                             .m = scenario.m,
                             .inputType = scenario.inputType,
                             .width = scenario.width(),
                             .frameData = scenario.frameData,
                             .overrides = overrides});
  // Old contents that an unmapped entry must keep and still send, and a phase under way.
  for (int index : {WORK_SYMBOLS, WORK_DELAYED_SYMBOLS}) {
    double* data = block->work<double>(index);
    for (int32_t i = 0; i < 2 * block->workWidth(index); ++i) data[i] = 1000.0 + i;
  }
  *block->work<double>(WORK_DPSK_PHASE) = 2.5;
  block->setOutputDims({scenario.outputElements()});
  block->allocateOutput(size_t(scenario.outputElements()));
  for (double& v : block->outputSignal()) v = UNTOUCHED;
  return block;
}

// Every byte the call may change: the output port, the seven work vectors, the message.
struct Snapshot {
  std::vector<unsigned char> bytes;
  std::string message;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(TestBlock& block) {
  Snapshot snapshot;
  auto append = [&snapshot](const void* data, size_t bytes) {
    const auto* first = static_cast<const unsigned char*>(data);
    snapshot.bytes.insert(snapshot.bytes.end(), first, first + bytes);
  };
  append(block.outputSignal().data(), block.outputSignal().size() * sizeof(double));
  for (int i = 0; i < block->numWorkVectors; ++i) {
    const WorkVectorRecord& vector = block->workVectors[i];
    append(vector.data, size_t(vector.width) * workEntryBytes(vector));
  }
  snapshot.message = block.error() != nullptr ? block.error() : "(none)";
  return snapshot;
}

// One way of producing a frame's output. `fused` is false for the plain path and the
// chosen one, true for a kernel set driven through the fused path directly.
struct Path {
  std::string name;
  const FrameKernels* kernels;  // null: the plain path, or the callback when `callback`
  bool callback;
};

std::vector<Path> fastPaths() {
  std::vector<Path> paths = {{"portable", &portableFrameKernels(), false},
                             {"chosen through mdlComputeOutputs", nullptr, true}};
  if (const FrameKernels* wide = avx2FrameKernels()) paths.push_back({"avx2", wide, false});
  return paths;
}

// The codes a call reads once, as mdlComputeOutputs reads them.
MappingCodes codesOf(TestBlock& block) {
  return readMappingCodes(block.record(), modScheme(block.record()));
}

// Runs one call; returns whether the fused path took the frame (always true for the
// plain path and the callback).
bool runOn(TestBlock& block, const Path* path) {
  block->errorStatus = nullptr;
  if (path != nullptr && path->callback) {
    mdlComputeOutputs(block.record(), 0);
    return true;
  }
  SymbolWork work{};
  EXPECT_TRUE(viewSymbolWork(block.record(), work));
  const OutputSpan out = outputSpanOf(block.output());
  if (path == nullptr) {
    computePlainFrameOutputs(block.record(), codesOf(block), work, out);
    return true;
  }
  return computeFastFrameOutputs(block.record(), codesOf(block), work, out, *path->kernels);
}

// A plain block and one block per fast path, fed the same frames, compared after each call.
class Lockstep {
 public:
  explicit Lockstep(const Scenario& scenario) : scenario_(scenario), plain_(blockFor(scenario)) {
    for (const Path& path : fastPaths()) fast_.push_back({path, blockFor(scenario)});
  }

  // Feeds the frame to every block and checks each fast path against the plain one.
  // `expectFused` empty: the fused path may take the frame or leave it.
  void feed(const std::vector<double>& frame, const std::string& what,
            std::optional<bool> expectFused = true) {
    plain_->setInputSignal(frame);
    runOn(*plain_, nullptr);
    const Snapshot expected = snapshotOf(*plain_);
    for (auto& [path, block] : fast_) {
      block->setInputSignal(frame);
      (*block)->errorStatus = nullptr;  // as runOn clears it before the call
      const Snapshot before = snapshotOf(*block);
      const bool took = runOn(*block, &path);
      if (!path.callback) {
        if (expectFused) {
          ASSERT_EQ(took, *expectFused)
              << path.name << ", " << scenario_.describe() << ", " << what;
        }
        if (!took) {
          ASSERT_TRUE(snapshotOf(*block) == before) << path.name << " changed a frame it refused";
          runOn(*block, nullptr);  // keep the blocks in step
        }
      }
      const Snapshot actual = snapshotOf(*block);
      ASSERT_EQ(actual.message, expected.message) << path.name << ", " << scenario_.describe();
      ASSERT_TRUE(actual.bytes == expected.bytes)
          << path.name << " differs from the plain path, " << scenario_.describe() << ", " << what;
    }
  }

 private:
  Scenario scenario_;
  std::unique_ptr<TestBlock> plain_;
  std::vector<std::pair<Path, std::unique_ptr<TestBlock>>> fast_;
};

// Valid frames: random bits (a zero sometimes negative) or random indexes 0..M-1.
std::vector<double> validFrame(const Scenario& scenario, std::mt19937& random) {
  std::vector<double> frame(size_t(scenario.width()));
  std::uniform_int_distribution<int> bit(0, 7);
  std::uniform_int_distribution<int> index(0, int(scenario.lastIndex()));
  for (double& v : frame) {
    if (scenario.inputType == INPUT_BIT) {
      const int draw = bit(random);
      v = draw == 0 ? -0.0 : double(draw % 2);
    } else {
      v = double(index(random));
    }
  }
  return frame;
}

std::vector<double> badValuesFor(const Scenario& scenario) {
  if (scenario.inputType == INPUT_BIT) return {0.5, 2.0, NOT_A_NUMBER, -1.0, INF, 1e-300};
  return {scenario.lastIndex() + 1.0, -1.0, 2.5, NOT_A_NUMBER, -INF, INF, 1e300, -0.5};
}

// The schemes and tables the fused path takes, each with the orderings that matter to it.
std::vector<Scenario> tableScenarios() {
  std::vector<Scenario> scenarios;
  const struct {
    int32_t scheme;
    std::vector<double> ms;
  } schemes[] = {{SCHEME_PSK, {2, 4, 8, 32}},
                 {SCHEME_DPSK, {2, 4, 8}},
                 {SCHEME_PAM, {2, 4, 16}},
                 {SCHEME_QAM, {4, 8, 16, 32, 64, 128, 256}},
                 {SCHEME_GENERAL, {5}}};
  for (const auto& entry : schemes) {
    for (double m : entry.ms) {
      for (int32_t ordering : {ORDER_BINARY, ORDER_GRAY}) {
        scenarios.push_back({.scheme = entry.scheme, .m = m, .ordering = ordering});
      }
      scenarios.push_back({.scheme = entry.scheme, .m = m, .inputType = INPUT_INTEGER});
    }
  }
  scenarios.push_back({.scheme = SCHEME_QAM, .m = 1024, .inputType = INPUT_INTEGER});
  // OQPSK reads two bits (or one index below 4) a symbol whatever M says.
  scenarios.push_back({.scheme = SCHEME_OQPSK, .m = 4});
  scenarios.push_back({.scheme = SCHEME_OQPSK, .m = 16});
  scenarios.push_back({.scheme = SCHEME_OQPSK, .m = 4, .inputType = INPUT_INTEGER});
  return scenarios;
}

// Whether a fast path must take the frame (true), must leave it to the plain path (false), or
// may do either: a frame of a run's length or more is the fast paths' when its lookup needs
// no more than two entries a symbol; a one-symbol frame whose lookup would be built from more
// than two entries costs less on the plain path.
std::optional<bool> expectedFast(const Scenario& scenario) {
  const bool builtLookup = scenario.scheme != SCHEME_OQPSK &&
                           (scenario.inputType == INPUT_BIT || scenario.scheme == SCHEME_PAM ||
                            scenario.scheme == SCHEME_DPSK);
  const double entries =
      scenario.inputType == INPUT_BIT ? std::ldexp(1.0, scenario.valuesPerSymbol()) : scenario.m;
  if (scenario.symbols >= 64 && (!builtLookup || entries <= 2.0 * scenario.symbols)) return true;
  if (scenario.symbols == 1 && builtLookup && entries > 2) return false;
  return std::nullopt;
}

TEST(FusedFrameEquivalence, ValidFramesOfEveryShapeMatchThePlainPath) {
  std::mt19937 random(2024);
  for (Scenario scenario : tableScenarios()) {
    for (int32_t symbols : {0, 1, 3, 63, 64, 65, 130}) {
      for (int32_t samples : {1, 2, 3, 8}) {
        for (int32_t frameData : {FRAME_BASED, FRAME_UNRESOLVED}) {
          scenario.symbols = symbols;
          scenario.samples = samples;
          scenario.frameData = frameData;
          scenario.trailing = scenario.inputType == INPUT_BIT ? scenario.valuesPerSymbol() - 1 : 0;
          const std::optional<bool> fused = expectedFast(scenario);
          Lockstep lockstep(scenario);
          for (int call = 0; call < 3; ++call) {
            lockstep.feed(validFrame(scenario, random), "call " + std::to_string(call), fused);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST(FusedFrameEquivalence, ABadValueAtEveryPositionLeavesThePlainPathsState) {
  std::mt19937 random(7);
  for (Scenario scenario : tableScenarios()) {
    if (scenario.m > 64) continue;  // the larger tables index the same way
    // 65 symbols cross a run of the fused path, one or eight symbols a frame sit on either
    // side of its choice against the plain path; an odd N shows a misplaced sample.
    for (const auto& [symbols, samples] :
         {std::pair{65, 1}, std::pair{65, 3}, std::pair{1, 3}, std::pair{8, 1}}) {
      scenario.symbols = symbols;
      scenario.samples = samples;
      scenario.trailing = scenario.inputType == INPUT_BIT ? 1 : 0;
      Lockstep lockstep(scenario);
      const std::vector<double> bad = badValuesFor(scenario);
      // Only the values the mapper reads can fail; the trailing one is never looked at.
      const int32_t read = scenario.symbols * scenario.valuesPerSymbol();
      for (int32_t position = 0; position < scenario.width(); ++position) {
        std::vector<double> frame = validFrame(scenario, random);
        frame[size_t(position)] = bad[size_t(position) % bad.size()];
        lockstep.feed(frame, "bad value at " + std::to_string(position), expectedFast(scenario));
        if (HasFatalFailure()) return;
        if (position >= read) continue;
        // The next frame starts from the partial state the error left.
        lockstep.feed(validFrame(scenario, random), "after the bad value", expectedFast(scenario));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A frame of exactly one symbol is mapped without the loop's set-up: the same symbols, work
// vectors and message as the loop, valid or with a bad value at every position, and the state
// it leaves carried on by the next frame.
TEST(FusedFrameEquivalence, OneSymbolFramesMapAsTheLoopMaps) {
  std::mt19937 random(15);
  for (Scenario scenario : tableScenarios()) {
    if (scenario.scheme == SCHEME_OQPSK) continue;  // its delayed part always takes the loop
    scenario.symbols = 1;
    scenario.trailing = 0;
    const std::unique_ptr<TestBlock> loop = blockFor(scenario);
    const std::unique_ptr<TestBlock> single = blockFor(scenario);
    auto feed = [&](const std::vector<double>& frame, const std::string& what) {
      SymbolWork work{};
      loop->setInputSignal(frame);
      (*loop)->errorStatus = nullptr;
      ASSERT_TRUE(viewSymbolWork(loop->record(), work));
      mapSymbolsByLoop(loop->record(), work, codesOf(*loop));
      single->setInputSignal(frame);
      (*single)->errorStatus = nullptr;
      ASSERT_TRUE(viewSymbolWork(single->record(), work));
      mapSymbols(single->record(), work, codesOf(*single));
      const Snapshot expected = snapshotOf(*loop);
      const Snapshot actual = snapshotOf(*single);
      ASSERT_EQ(actual.message, expected.message) << scenario.describe() << ", " << what;
      ASSERT_TRUE(actual.bytes == expected.bytes) << scenario.describe() << ", " << what;
    };
    for (int call = 0; call < 4; ++call) {
      feed(validFrame(scenario, random), "valid call " + std::to_string(call));
      if (HasFatalFailure()) return;
    }
    const std::vector<double> bad = badValuesFor(scenario);
    for (int32_t position = 0; position < scenario.width(); ++position) {
      for (double value : bad) {
        std::vector<double> frame = validFrame(scenario, random);
        frame[size_t(position)] = value;
        feed(frame, "bad value at " + std::to_string(position));
        if (HasFatalFailure()) return;
        feed(validFrame(scenario, random), "after the bad value");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FusedFrameEquivalence, NarrowAndWidePortsAreWrittenOnlyAsFarAsThePlainPathWrites) {
  std::mt19937 random(99);
  for (int32_t scheme : {SCHEME_QAM, SCHEME_DPSK, SCHEME_PAM, SCHEME_OQPSK}) {
    for (int32_t slack : {-200, -9, -1, 1, 17}) {
      for (int32_t samples : {1, 4, 5}) {
        Scenario scenario{
            .scheme = scheme, .m = 16, .symbols = 70, .samples = samples, .outputSlack = slack};
        Lockstep lockstep(scenario);
        std::vector<double> frame = validFrame(scenario, random);
        lockstep.feed(frame, "valid frame");
        frame[150] = 0.5;  // symbol 37 fails: entries from it on are old and still sent
        lockstep.feed(frame, "bad value in symbol 37");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FusedFrameEquivalence, FramesTheFusedPathDoesNotTakeAreLeftToThePlainPath) {
  std::mt19937 random(5);
  const Scenario refused[] = {
      {.scheme = SCHEME_OQPSK, .m = 4, .symbols = 9, .samples = 0},
      {.scheme = SCHEME_QAM, .m = 1024, .symbols = 40, .samples = 2},  // 10 bits a symbol
      {.scheme = SCHEME_QAM, .m = 16, .symbols = 9, .samples = 0},
      {.scheme = SCHEME_QAM, .m = 16, .symbols = 9, .overrides = {{PARAM_INPUT_TYPE, Param(3)}}},
  };
  for (const Scenario& scenario : refused) {
    Lockstep lockstep(scenario);
    lockstep.feed(validFrame(scenario, random), "refused frame", false);
    if (HasFatalFailure()) return;
  }
}

// Growing M during a run leaves the declared table too small for some labels: the plain
// path then stores the out-of-table message at the first such symbol, so the fused path
// must not take the frame.
TEST(FusedFrameEquivalence, ATableDeclaredForFewerPointsIsLeftToThePlainPath) {
  const Scenario scenario{.scheme = SCHEME_QAM, .m = 16, .symbols = 20, .samples = 2};
  auto plain = blockFor(scenario);
  auto fused = blockFor(scenario);
  for (auto* block : {plain.get(), fused.get()}) {
    block->setParam(PARAM_M_ARY, Param(64.0));
    block->setInputSignal(std::vector<double>(size_t(scenario.width()), 1.0));
  }
  SymbolWork work{};
  ASSERT_TRUE(viewSymbolWork(fused->record(), work));
  const Snapshot before = snapshotOf(*fused);
  EXPECT_FALSE(computeFusedFrameOutputs(fused->record(), codesOf(*fused), work,
                                        outputSpanOf(fused->output()), portableFrameKernels()));
  EXPECT_TRUE(snapshotOf(*fused) == before);
  mdlComputeOutputs(fused->record(), 0);
  runOn(*plain, nullptr);
  EXPECT_STREQ(fused->error(), "Symbol index is outside the constellation table.");
  EXPECT_TRUE(snapshotOf(*fused) == snapshotOf(*plain));
}

// An engine that reused the input buffer for the output would see the frame overwritten
// while it is read: the plain order (read all, then write) is the law, so the fused path
// refuses such buffers.
TEST(FusedFrameEquivalence, AnOutputSharingTheInputBufferIsLeftToThePlainPath) {
  const Scenario scenario{.scheme = SCHEME_PSK, .m = 2, .symbols = 16, .samples = 1};
  std::mt19937 random(3);
  const std::vector<double> frame = validFrame(scenario, random);
  auto plain = blockFor(scenario);
  auto fused = blockFor(scenario);
  for (auto* block : {plain.get(), fused.get()}) {
    std::copy(frame.begin(), frame.end(), block->outputSignal().begin());
    block->input().signal = block->outputSignal().data();
  }
  runOn(*plain, nullptr);
  SymbolWork work{};
  ASSERT_TRUE(viewSymbolWork(fused->record(), work));
  EXPECT_FALSE(computeFusedFrameOutputs(fused->record(), codesOf(*fused), work,
                                        outputSpanOf(fused->output()), portableFrameKernels()));
  mdlComputeOutputs(fused->record(), 0);
  EXPECT_TRUE(snapshotOf(*fused) == snapshotOf(*plain));
}

}  // namespace
}  // namespace qftest
