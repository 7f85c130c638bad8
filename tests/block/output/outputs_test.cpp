// The output callback: frames holding each symbol N times (OQPSK in two halves), the
// multirate sample-based path driven by hits, and the bounds of the port and the vectors.
#include "block/output/outputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/mapping_block.h"

namespace qftest {
namespace {

// Drives mdlComputeOutputs on small blocks and compares the complex elements left in the output
// buffer with the mapping table or the held symbols. A test builds a block, shapes the output
// port, delivers input and sets hits where they matter, then makes the call and reads the buffer
// and work vectors. Symbols, delayed symbols, the ready flag and the sample counter live in those
// work vectors, so they carry over between calls. The sentinel fills the output first, which tells
// an element never written from one written as zero.
constexpr double UNTOUCHED = GuardedDoubles::SENTINEL;
// Each coordinate of a unit-magnitude point on a diagonal, about 0.7071, since 0.5 + 0.5 = 1.
const double ROOT_HALF = std::sqrt(0.5);

// Reads interleaved real and imaginary doubles, so element i sits at doubles 2i and 2i + 1.
// Nothing here checks the length: elements must not exceed what the buffer holds.
std::vector<Point> outputOf(TestBlock& block, size_t elements) {
  const double* data = static_cast<const double*>(block.output().signal);
  std::vector<Point> points;
  for (size_t i = 0; i < elements; ++i) points.emplace_back(data[2 * i], data[2 * i + 1]);
  return points;
}

// An output port of `elements` elements whose buffer starts filled with UNTOUCHED.
void shapeOutput(TestBlock& block, int32_t elements) {
  // The declared dimensions and the allocated storage are set separately; they agree here, while
  // the port-width test below makes its own pair.
  block.setOutputDims({elements});
  block.allocateOutput(size_t(elements));
  for (double& v : block.outputSignal()) v = UNTOUCHED;
}

int32_t sampleCounter(TestBlock& block) {
  return *block.work<int32_t>(WORK_SAMPLE_COUNTER);
}
bool symbolReady(TestBlock& block) {
  return *block.work<unsigned char>(WORK_SYMBOL_READY) != 0;
}

// A failed ASSERT returns from this helper only, not from the calling test. It has to come first,
// because the loop indexes both vectors by the expected size.
void expectPointsNear(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].real(), expected[i].real(), 1e-15) << "element " << i;
    EXPECT_NEAR(actual[i].imag(), expected[i].imag(), 1e-15) << "element " << i;
  }
}

// --- frame-based path ---------------------------------------------------------------------

TEST(FrameOutputs, HoldEachSymbolForItsSamples) {
  // N = 1 is the case without repetition; 2 and 3 show that the hold length follows the parameter.
  for (int32_t n : {1, 2, 3}) {
    auto block = mappingBlock({.scheme = SCHEME_PSK,
                               .m = 8,
                               .inputType = INPUT_INTEGER,
                               .width = 3,
                               .overrides = {{PARAM_SAMPLES_PER_SYMBOL, double(n)}}});
    shapeOutput(*block, 3 * n);
    block->setInputSignal({0, 5, 2});
    mdlComputeOutputs(block->record(), 0);
    const std::vector<Point> symbols = symbolsOf(*block);
    // Ties the held symbols to the mapping table. Without it the loop below would only show that
    // the output agrees with the work vector, even if both were wrong.
    EXPECT_EQ(symbols[1], tablePoint(*block, 5));
    const std::vector<Point> out = outputOf(*block, size_t(3 * n));
    // Integer division picks the symbol: with N = 2, elements 0 to 5 take symbols 0, 0, 1, 1, 2,
    // 2.
    for (int32_t j = 0; j < 3 * n; ++j) EXPECT_EQ(out[j], symbols[j / n]) << "N " << n << " " << j;
  }
}

TEST(FrameOutputs, OqpskSendsSymbolsThenDelayedSymbolsForEachPeriod) {
  const struct {
    int32_t n;
    int32_t toggle;  // carried in sampleCounter from the previous frame
  } cases[] = {{1, 0}, {3, 0}, {2, 1}};
  // The last case starts with a toggle of 1, as if the previous frame had ended between two
  // halves, and expects the halves of each symbol in swapped order.
  for (const auto& c : cases) {
    auto block = mappingBlock({.scheme = SCHEME_OQPSK,
                               .m = 4,
                               .inputType = INPUT_INTEGER,
                               .width = 2,
                               .overrides = {{PARAM_SAMPLES_PER_SYMBOL, double(c.n)}}});
    *block->work<int32_t>(WORK_SAMPLE_COUNTER) = c.toggle;
    // Two symbols of two halves, each half held N times, make 4N elements: 12 for N = 3.
    shapeOutput(*block, 4 * c.n);
    block->setInputSignal({1, 2});
    mdlComputeOutputs(block->record(), 0);
    const std::vector<Point> s = symbolsOf(*block), d = delayedOf(*block);
    // The expected order comes from the block's own vectors after the call, so this test checks
    // sequencing; the worked frame below checks the values themselves.
    const std::vector<Point> halves = c.toggle == 0 ? std::vector<Point>{s[0], d[0], s[1], d[1]}
                                                    : std::vector<Point>{d[0], s[0], d[1], s[1]};
    std::vector<Point> expected;
    // Repeats each half N times, so N = 3 gives s0 three times, then d0 three times, and so on.
    for (const Point& half : halves) expected.insert(expected.end(), size_t(c.n), half);
    EXPECT_EQ(outputOf(*block, expected.size()), expected) << "N " << c.n;
    EXPECT_EQ(sampleCounter(*block), c.toggle) << "a frame ends as it began";
  }
}

TEST(FrameOutputs, OqpskWorkedFrameOfThreeSymbols) {
  // Six bits at two bits per symbol make three symbols; with two halves and N = 2 that is 3 * 2 *
  // 2 = 12 elements.
  auto block = mappingBlock(
      {.scheme = SCHEME_OQPSK, .m = 4, .width = 6, .overrides = {{PARAM_SAMPLES_PER_SYMBOL, 2.0}}});
  shapeOutput(*block, 12);
  block->setInputSignal({0, 0, 1, 1, 0, 1});
  mdlComputeOutputs(block->record(), 0);
  const double s = ROOT_HALF;
  // The bit pairs 00, 11 and 01 map to (s, s), (-s, -s) and (s, -s). The first half of a symbol
  // joins its real part to the previous imaginary part, starting from 0; the second half is the
  // whole point. So 11 gives (-s, s), then (-s, -s), and 01 gives (s, -s) twice because the
  // previous imaginary part is already -s.
  expectPointsNear(outputOf(*block, 12), {{s, 0},
                                          {s, 0},
                                          {s, s},
                                          {s, s},
                                          {-s, s},
                                          {-s, s},
                                          {-s, -s},
                                          {-s, -s},
                                          {s, -s},
                                          {s, -s},
                                          {s, -s},
                                          {s, -s}});
  EXPECT_EQ(sampleCounter(*block), 0);
}

TEST(FrameOutputs, AnUnresolvedFrameSettingTakesTheFramePathWithoutHits) {
  auto block = mappingBlock({.scheme = SCHEME_PSK,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 2,
                             .frameData = FRAME_UNRESOLVED,
                             .overrides = {{PARAM_SAMPLES_PER_SYMBOL, 2.0}}});
  // With no hits the sample-based path would leave the buffer untouched, so the filled output
  // below proves that the frame path ran.
  block->setHits(false, false);
  shapeOutput(*block, 4);
  block->setInputSignal({1, 3});
  mdlComputeOutputs(block->record(), 0);
  const Point a = tablePoint(*block, 1), b = tablePoint(*block, 3);
  EXPECT_EQ(outputOf(*block, 4), (std::vector<Point>{a, a, b, b}));
}

TEST(FrameOutputs, AMappingErrorStillWritesTheWholeFrame) {
  auto block = mappingBlock({.scheme = SCHEME_PSK,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 2,
                             .overrides = {{PARAM_SAMPLES_PER_SYMBOL, 2.0}}});
  shapeOutput(*block, 4);
  // This first call leaves point 1 in both held symbols, so that a stale value can be recognised
  // after the second call.
  block->setInputSignal({1, 1});
  mdlComputeOutputs(block->record(), 0);
  // The 2 is valid and gets mapped; the 9 is outside 0 to 3 and stops the mapping at the second
  // symbol.
  block->setInputSignal({2, 9});
  mdlComputeOutputs(block->record(), 0);
  EXPECT_STREQ(block->error(), "Input must be an integer in the range of 0 to M-1.");
  const Point fresh = tablePoint(*block, 2), old = tablePoint(*block, 1);
  // The second symbol keeps point 1 from the previous call, and the frame is still written to its
  // end with N = 2 copies of each.
  EXPECT_EQ(outputOf(*block, 4), (std::vector<Point>{fresh, fresh, old, old}));
}

TEST(FrameOutputs, NoWholeSymbolWritesNothing) {
  auto block = mappingBlock({.width = 3});  // 16-QAM takes 4 bits: S = 0
  shapeOutput(*block, 2);
  block->setInputSignal({1, 1, 1});
  mdlComputeOutputs(block->record(), 0);
  // An input too short for one symbol is not an error; it simply yields no elements.
  EXPECT_EQ(block->error(), nullptr);
  EXPECT_EQ(outputOf(*block, 2), (std::vector<Point>(2, {UNTOUCHED, UNTOUCHED})));
}

// --- sample-based path --------------------------------------------------------------------

struct SampleStep {
  bool inputHit;
  double input;  // delivered at an input hit
};

// Runs one call per step with the output hitting on every step; returns what each wrote.
std::vector<Point> runSteps(TestBlock& block, const std::vector<SampleStep>& steps,
                            std::vector<int32_t>* counters = nullptr) {
  std::vector<Point> written;
  // Nothing refills the buffer between steps. If a call writes nothing, the value recorded for it
  // is the one left by an earlier step, or UNTOUCHED if there was none.
  for (const SampleStep& step : steps) {
    block.setHits(step.inputHit, true);
    // The input changes only at an input hit, so the number given in a step without one is a
    // placeholder and never reaches the block.
    if (step.inputHit) block.setInputSignal({step.input});
    mdlComputeOutputs(block.record(), 0);
    written.push_back(outputOf(block, 1)[0]);
    // The counter is read after the call, so it shows the position for the next output hit.
    if (counters != nullptr) counters->push_back(sampleCounter(block));
  }
  return written;
}

// Builds an M = 4 integer block that takes one symbol per input hit and has a single output
// element. Ownership passes to the caller.
std::unique_ptr<TestBlock> sampleBlock(int32_t scheme, int32_t n) {
  auto block = mappingBlock({.scheme = scheme,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 1,
                             .frameData = FRAME_SAMPLE_BASED,
                             .overrides = {{PARAM_SAMPLES_PER_SYMBOL, double(n)}}});
  shapeOutput(*block, 1);
  return block;
}

TEST(SampleOutputs, PskHoldsEachSymbolUntilTheNextInputHit) {
  auto block = sampleBlock(SCHEME_PSK, 2);
  // Two output hits for each input hit match N = 2, and every second step repeats the symbol
  // before it.
  const auto written =
      runSteps(*block, {{true, 0}, {false, 0}, {true, 3}, {false, 0}, {true, 1}, {false, 0}});
  const Point s0 = tablePoint(*block, 0), s1 = tablePoint(*block, 3), s2 = tablePoint(*block, 1);
  EXPECT_EQ(written, (std::vector<Point>{s0, s0, s1, s1, s2, s2}));
  // The flag stays set after steps without an input hit.
  EXPECT_TRUE(symbolReady(*block));
}

TEST(SampleOutputs, OqpskSendsEachHalfForNOutputHits) {
  auto block = sampleBlock(SCHEME_OQPSK, 2);
  std::vector<int32_t> counters;
  // One symbol lasts 2N = 4 output hits, so the second input hit arrives at step 4, just as the
  // counter is back at 0.
  const auto written = runSteps(*block,
                                {{true, 0},
                                 {false, 0},
                                 {false, 0},
                                 {false, 0},
                                 {true, 3},
                                 {false, 0},
                                 {false, 0},
                                 {false, 0}},
                                &counters);
  const double s = ROOT_HALF;
  // s0 = (s, 0), d0 = (s, s), s1 = (-s, s), d1 = (-s, -s)
  expectPointsNear(written, {{s, 0}, {s, 0}, {s, s}, {s, s}, {-s, s}, {-s, s}, {-s, -s}, {-s, -s}});
  // Before the third call the counter is 2, which is N, so that call sends the delayed half; after
  // the fourth it wraps from 3 to 0.
  EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 0, 1, 2, 3, 0}));
}

TEST(SampleOutputs, OqpskWithOneSamplePerSymbolAlternatesTheHalves) {
  auto block = sampleBlock(SCHEME_OQPSK, 1);
  std::vector<int32_t> counters;
  const auto written = runSteps(*block, {{true, 1}, {false, 0}, {true, 2}, {false, 0}}, &counters);
  const Point first = tablePoint(*block, 1), second = tablePoint(*block, 2);
  // The first half has an imaginary part of 0 because no symbol came before; the third output
  // pairs the new real part with the imaginary part of the first symbol.
  EXPECT_EQ(written,
            (std::vector<Point>{{first.real(), 0}, first, {second.real(), first.imag()}, second}));
  EXPECT_EQ(counters, (std::vector<int32_t>{1, 0, 1, 0}));
}

TEST(SampleOutputs, OqpskWritesNothingBeforeTheFirstSymbol) {
  auto block = sampleBlock(SCHEME_OQPSK, 2);
  // Output hits alone: the ready flag is still clear, so OQPSK must neither write nor advance its
  // counter, or the first symbol would start in mid-period.
  block->setHits(false, true);
  mdlComputeOutputs(block->record(), 0);
  mdlComputeOutputs(block->record(), 0);
  EXPECT_EQ(outputOf(*block, 1)[0], Point(UNTOUCHED, UNTOUCHED));
  EXPECT_EQ(sampleCounter(*block), 0);

  // Other schemes send the held value, zero before any mapping.
  auto psk = sampleBlock(SCHEME_PSK, 2);
  psk->setHits(false, true);
  mdlComputeOutputs(psk->record(), 0);
  EXPECT_EQ(outputOf(*psk, 1)[0], Point(0, 0));
}

TEST(SampleOutputs, ACallWithoutAHitChangesNothing) {
  // Kind 1 runs with both hits off; kinds 0 and 2 run with both hits raised, and the result must
  // be the same.
  for (int32_t stepKind : {1, 0, 2}) {
    auto block = sampleBlock(SCHEME_OQPSK, 2);
    const bool hits = stepKind != 1;  // hits on a step that is not a major step count for none
    block->setHits(hits, hits, stepKind);
    block->setInputSignal({9});  // would be refused if it were mapped
    mdlComputeOutputs(block->record(), 0);
    EXPECT_EQ(block->error(), nullptr) << "stepKind " << stepKind;
    EXPECT_FALSE(symbolReady(*block));
    EXPECT_EQ(sampleCounter(*block), 0);
    EXPECT_EQ(*block->work<int32_t>(WORK_SYMBOL_COUNTER), 0);
    EXPECT_EQ(outputOf(*block, 1)[0], Point(UNTOUCHED, UNTOUCHED));
  }
}

TEST(SampleOutputs, AMappingErrorStillReadiesAndWritesTheHeldValue) {
  auto block = sampleBlock(SCHEME_OQPSK, 2);
  block->setHits(true, true);
  // One above the largest valid input for M = 4.
  block->setInputSignal({4});
  mdlComputeOutputs(block->record(), 0);
  EXPECT_STREQ(block->error(), "Input must be an integer in the range of 0 to 3.");
  EXPECT_TRUE(symbolReady(*block));
  // Zero is the initial held value. It differs from UNTOUCHED, so it shows that the output was
  // written despite the error.
  EXPECT_EQ(outputOf(*block, 1)[0], Point(0, 0));
  EXPECT_EQ(sampleCounter(*block), 1);
}

// --- bounds -------------------------------------------------------------------------------

TEST(OutputBounds, NeverWritePastThePortWidth) {
  for (int32_t scheme : {SCHEME_PSK, SCHEME_OQPSK}) {
    auto block = mappingBlock({.scheme = scheme,
                               .m = 4,
                               .inputType = INPUT_INTEGER,
                               .width = 3,
                               .overrides = {{PARAM_SAMPLES_PER_SYMBOL, 2.0}}});
    block->setOutputDims({5});  // fewer than the frame's 6 (12 for OQPSK) elements
    // Ten doubles are exactly the five complex elements of the port, so a sixth element would land
    // on the guard values.
    GuardedDoubles out(10, 0.0);
    // The port now points at storage owned by this iteration, which outlives the call and the
    // reads below.
    block->output().signal = out.data();
    block->setInputSignal({1, 2, 3});
    mdlComputeOutputs(block->record(), 0);
    EXPECT_TRUE(out.sentinelsIntact()) << "scheme " << scheme;
    // With N = 2 the last element that fits is number 4, and 4 / 2 = 2. For PSK that is the third
    // symbol, from input 3; for OQPSK it is the third half, the first half of symbol 1.
    EXPECT_EQ(outputOf(*block, 5)[4],
              scheme == SCHEME_PSK ? tablePoint(*block, 3) : symbolsOf(*block)[1]);
  }
}

TEST(OutputBounds, AWiderInputNeverReadsPastTheDeclaredSymbols) {
  for (int32_t scheme : {SCHEME_PSK, SCHEME_OQPSK}) {
    auto block = mappingBlock({.scheme = scheme, .m = 4, .inputType = INPUT_INTEGER, .width = 2});
    // Four doubles hold the two symbols declared by the width, with guard values around them.
    GuardedDoubles symbols(4), delayed(4);
    guardWorkVector(*block, WORK_SYMBOLS, symbols);
    guardWorkVector(*block, WORK_DELAYED_SYMBOLS, delayed);
    // The input is widened after the block was built for two symbols, so the input size alone
    // would ask for six.
    block->setInputDims({6});
    block->setInputSignal({1, 1, 1, 1, 1, 1});
    shapeOutput(*block, 12);
    // Clears the sentinel from the output. If it shows up there after the call, it was copied from
    // the guards around a work vector.
    for (double& v : block->outputSignal()) v = 0.0;
    mdlComputeOutputs(block->record(), 0);
    for (const Point& p : outputOf(*block, 12)) {
      EXPECT_NE(p.real(), UNTOUCHED) << "scheme " << scheme;
    }
    // The loop above catches reads beyond the vectors; these two catch writes.
    EXPECT_TRUE(symbols.sentinelsIntact());
    EXPECT_TRUE(delayed.sentinelsIntact());
  }
}

TEST(OutputBounds, SamplesPerSymbolBelowOneNeverDivides) {
  for (double n : {0.0, -2.0}) {
    auto frame =
        mappingBlock({.scheme = SCHEME_OQPSK, .m = 4, .inputType = INPUT_INTEGER, .width = 1});
    // N is replaced after the block is built, so construction still saw a usable value and the
    // output call is the one that meets 0 or -2.
    frame->setParam(PARAM_SAMPLES_PER_SYMBOL, Param(n));
    shapeOutput(*frame, 2);
    frame->setInputSignal({1});
    mdlComputeOutputs(frame->record(), 0);
    // The frame path has no valid hold length and must leave the element as it was.
    EXPECT_EQ(outputOf(*frame, 2)[0], Point(UNTOUCHED, UNTOUCHED)) << "N " << n;

    auto sample = sampleBlock(SCHEME_OQPSK, 2);
    sample->setParam(PARAM_SAMPLES_PER_SYMBOL, Param(n));
    const auto written = runSteps(*sample, {{true, 1}, {false, 0}, {false, 0}});
    // The delayed symbol is the whole point for input 1, while the first half has an imaginary
    // part of 0, so the two cannot be confused.
    EXPECT_EQ(written[2], delayedOf(*sample)[0]) << "N " << n;
  }
}

TEST(OutputBounds, ASampleCounterAtItsLargestValueStartsAgain) {
  // The ready flag is set by hand because no symbol is mapped here; without it OQPSK would write
  // nothing and the counter would not be tested.
  auto block = sampleBlock(SCHEME_OQPSK, 3);
  *block->work<unsigned char>(WORK_SYMBOL_READY) = 1;
  *block->work<int32_t>(WORK_SAMPLE_COUNTER) = INT32_MAX;
  block->setHits(false, true);
  mdlComputeOutputs(block->record(), 0);
  // Adding 1 to INT32_MAX would overflow a signed integer, which is undefined behaviour in C++, so
  // the counter has to return to 0 without that addition.
  EXPECT_EQ(sampleCounter(*block), 0);
  // The counter was far beyond N = 3 on entry, which selects the delayed half.
  EXPECT_EQ(outputOf(*block, 1)[0], delayedOf(*block)[0]);
}

TEST(OutputBounds, ASampleHitSendsNothingFromASymbolsVectorWithoutAWholePoint) {
  // One real double, or no storage at all: no complex point to hold, for either path.
  const std::pair<std::string, std::function<void(WorkVectorRecord&)>> shortfalls[] = {
      {"one real double",
       [](WorkVectorRecord& v) {
         // One real double is half of a complex element, so reading a point from it would run past
         // the storage.
         v.width = 1;
         v.complex = 0;
       }},
      {"no storage", [](WorkVectorRecord& v) { v.data = nullptr; }},
  };
  for (int32_t scheme : {SCHEME_PSK, SCHEME_OQPSK}) {
    for (const auto& [what, shorten] : shortfalls) {
      auto block = sampleBlock(scheme, 2);
      shorten(block->record()->workVectors[WORK_SYMBOLS]);
      // This step has both hits, so it exercises mapping and sending together; the next call has
      // an output hit only.
      runSteps(*block, {{true, 1}});
      block->setHits(false, true);
      mdlComputeOutputs(block->record(), 0);
      // The buffer is not refilled between the two calls, so one check covers both.
      EXPECT_EQ(outputOf(*block, 1)[0], Point(UNTOUCHED, UNTOUCHED)) << what << ", " << scheme;
      EXPECT_EQ(block->error(), nullptr) << what << ", " << scheme;
    }
  }
}

TEST(OutputBounds, DoNothingWithoutTheSevenWorkVectors) {
  auto block = mappingBlock({.scheme = SCHEME_PSK, .m = 4, .inputType = INPUT_INTEGER, .width = 1});
  shapeOutput(*block, 1);
  block->setInputSignal({1});
  // First case: the count is one too low while the pointer is still valid. The second case below
  // has the right count and a null pointer.
  block->record()->numWorkVectors = 6;
  mdlComputeOutputs(block->record(), 0);
  block->record()->numWorkVectors = 7;
  WorkVectorRecord* vectors = block->record()->workVectors;
  block->record()->workVectors = nullptr;
  mdlComputeOutputs(block->record(), 0);
  // The vectors must be back before the checks, which look at the held symbols.
  block->record()->workVectors = vectors;
  EXPECT_EQ(outputOf(*block, 1)[0], Point(UNTOUCHED, UNTOUCHED));
  // No PSK point is zero, so a held zero shows that the calls did not map the input either.
  EXPECT_EQ(symbolsOf(*block)[0], Point(0, 0));
}

}  // namespace
}  // namespace qftest
