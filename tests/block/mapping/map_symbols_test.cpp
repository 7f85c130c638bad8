// One input frame to symbols: index forming, ordering, every scheme, the messages, the
// state left by an error, and the bounds that hold whatever the counters and widths say.
#include "block/mapping/map_symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "quarnelflux/scheme_traits.h"
#include "support/mapping_block.h"

namespace qftest {
namespace {

// Runs mapSymbols on small blocks and reads back what it leaves: symbols, delayed symbols, the
// DPSK phase, the symbol counter and the error text. A test builds a block, sets its input, calls
// the mapper and inspects the work vectors; several call it again on the same block, because
// phase, counter and delayed points carry over from one frame to the next. The bounds tests then
// put counters, widths or pointers out of step with the declared block and look for damaged
// sentinels. RESIDUE is the tolerance for points reached through sines and cosines, where an exact
// zero can't be expected.
constexpr double RESIDUE = 1e-15;
const double ROOT_HALF = std::sqrt(0.5);
const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The size check comes first because a failed ASSERT leaves this helper before an entry is
// indexed. It doesn't end the calling test, which carries on with its next statement.
void expectPointsNear(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].real(), expected[i].real(), RESIDUE) << "entry " << i;
    EXPECT_NEAR(actual[i].imag(), expected[i].imag(), RESIDUE) << "entry " << i;
  }
}

// The bits of `label`, most significant first.
std::vector<double> bitsOf(uint32_t label, int bits) {
  std::vector<double> values;
  for (int b = bits - 1; b >= 0; --b) values.push_back((label >> b) & 1u ? 1.0 : 0.0);
  return values;
}

// Turns a null error into an empty string, so an accepted input can be compared in the same way as
// a message.
std::string errorOf(TestBlock& block) {
  return block.error() ? block.error() : "";
}

TEST(MapSymbols, GrayBitLabelsSelectTheDecodedTableIndex) {
  const struct {
    int32_t scheme;
    int32_t m;
    int bits;
    std::vector<uint32_t> indexes;
  } cases[] = {
      {SCHEME_PSK, 8, 3, {0, 1, 3, 2, 7, 6, 4, 5}},
      {SCHEME_QAM, 8, 3, {0, 1, 2, 3, 6, 7, 4, 5}},
      {SCHEME_QAM, 16, 4, {0, 1, 3, 2, 4, 5, 7, 6, 12, 13, 15, 14, 8, 9, 11, 10}},
  };
  for (const auto& c : cases) {
    // The width equals the bits of one symbol, so each label is a whole frame and its result
    // stands in entry 0.
    auto block = mappingBlock({.scheme = c.scheme, .m = double(c.m), .width = c.bits});
    for (uint32_t label = 0; label < c.indexes.size(); ++label) {
      block->setInputSignal(bitsOf(label, c.bits));
      mapSymbols(block->record());
      ASSERT_EQ(block->error(), nullptr);
      // Compared exactly: the symbol must be the table entry itself, not a point computed again
      // near it.
      EXPECT_EQ(symbolsOf(*block)[0], tablePoint(*block, int32_t(c.indexes[label])))
          << "M " << c.m << " label " << label;
    }
  }
}

// Fixes the geometry as well as the index. The upper two bits choose the column and the lower two
// the row, each after Gray decoding: 0110 becomes 01 11, the second column and the bottom row,
// which is (-1, -3).
TEST(MapSymbols, GraySixteenQamBitsNameTheLeftColumnTopDown) {
  auto block = mappingBlock({.width = 4});
  const struct {
    uint32_t label;
    Point point;
  } cases[] = {{0b0000, {-3, 3}},
               {0b0001, {-3, 1}},
               {0b0011, {-3, -1}},
               {0b0010, {-3, -3}},
               {0b0110, {-1, -3}}};
  for (const auto& c : cases) {
    block->setInputSignal(bitsOf(c.label, 4));
    mapSymbols(block->record());
    EXPECT_EQ(symbolsOf(*block)[0], c.point) << "label " << c.label;
  }
}

// Gray ordering is set on the integer block on purpose: integers skip the decoding, so label 2
// must select entry 2, where Gray bits would select entry 3. The 24 bits of the other block hold
// eight labels of three bits.
TEST(MapSymbols, BinaryBitsAndIntegersIndexTheTableDirectly) {
  auto binary = mappingBlock(
      {.scheme = SCHEME_PSK, .m = 8, .width = 24, .overrides = {{PARAM_ORDERING, ORDER_BINARY}}});
  auto integers = mappingBlock({.scheme = SCHEME_PSK,
                                .m = 8,
                                .inputType = INPUT_INTEGER,
                                .width = 8,
                                .overrides = {{PARAM_ORDERING, ORDER_GRAY}}});
  std::vector<double> bits, labels;
  for (uint32_t label = 0; label < 8; ++label) {
    for (double bit : bitsOf(label, 3)) bits.push_back(bit);
    labels.push_back(label);
  }
  binary->setInputSignal(bits);
  integers->setInputSignal(labels);
  mapSymbols(binary->record());
  mapSymbols(integers->record());
  for (int32_t label = 0; label < 8; ++label) {
    EXPECT_EQ(symbolsOf(*binary)[label], tablePoint(*binary, label)) << label;
    EXPECT_EQ(symbolsOf(*integers)[label], tablePoint(*integers, label)) << label;
  }
}

TEST(MapSymbols, PamSymbolsAreRealAmplitudes) {
  auto block = mappingBlock({.scheme = SCHEME_PAM,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 4,
                             .overrides = {{PARAM_MIN_DISTANCE, 2.0}}});
  block->setInputSignal({0, 1, 2, 3});
  mapSymbols(block->record());
  // With a distance of 2 between neighbours, index i lies at 2i - 3, and the imaginary part is
  // zero.
  EXPECT_EQ(symbolsOf(*block), (std::vector<Point>{{-3, 0}, {-1, 0}, {1, 0}, {3, 0}}));
}

TEST(MapSymbols, DpskAccumulatesThePhaseAndWrapsAtTwoPi) {
  auto block =
      mappingBlock({.scheme = SCHEME_DPSK, .m = 4, .inputType = INPUT_INTEGER, .width = 4});
  block->setInputSignal({1, 1, 1, 1});
  mapSymbols(block->record());
  // Each index 1 adds a quarter turn before its symbol is formed, so the first symbol is already
  // at pi/2 and the fourth is back at angle 0.
  expectPointsNear(symbolsOf(*block), {{0, 1}, {-1, 0}, {0, -1}, {1, 0}});
  EXPECT_EQ(*block->work<double>(WORK_DPSK_PHASE), 0.0);  // fmod(2 pi, 2 pi)
}

// The phase is carried across three one-symbol frames, and fmod keeps the sign of its dividend, so
// -0.5 isn't moved up into 0 to 2 pi. Index 3 adds 3 pi/2 - 0.5 to -1.0, giving about 3.2124.
TEST(MapSymbols, DpskKeepsTheSignOfANegativePhase) {
  auto block = mappingBlock({.scheme = SCHEME_DPSK,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 1,
                             .overrides = {{PARAM_PHASE_OFFSET, -0.5}}});
  const struct {
    double index;
    double phase;
  } steps[] = {{0, -0.5}, {0, -1.0}, {3, 3.2123889803846897}};
  for (const auto& step : steps) {
    block->setInputSignal({step.index});
    mapSymbols(block->record());
    const double phase = *block->work<double>(WORK_DPSK_PHASE);
    EXPECT_DOUBLE_EQ(phase, step.phase);
    // Exact equality holds if the symbol is formed from the phase as stored, after any wrapping.
    EXPECT_EQ(symbolsOf(*block)[0], Point(std::cos(phase), std::sin(phase)));
  }
}

TEST(MapSymbols, OqpskFramesTakeTheQuadratureOfThePreviousSymbol) {
  auto block = mappingBlock({.scheme = SCHEME_OQPSK, .m = 4, .width = 6});
  const double s = ROOT_HALF;
  block->setInputSignal({0, 0, 1, 1, 0, 1});
  mapSymbols(block->record());
  ASSERT_EQ(block->error(), nullptr);
  // Each symbol has its own real part and the imaginary part of the point before it. The points
  // are (s, s), (-s, -s) and (s, -s), so the second symbol is (-s, s); the first takes a zero
  // because nothing came before it.
  expectPointsNear(symbolsOf(*block), {{s, 0}, {-s, s}, {s, -s}});
  expectPointsNear(delayedOf(*block), {{s, s}, {-s, -s}, {s, -s}});
  // Three symbols bring the counter to 3, which is reduced by the frame length to 0.
  EXPECT_EQ(*block->work<int32_t>(WORK_SYMBOL_COUNTER), 0);

  // The next frame's first symbol takes the last one of this frame.
  block->setInputSignal({0, 0, 0, 0, 0, 0});
  mapSymbols(block->record());
  // The leading -s comes from the delayed point in the last entry, so a frame must read that entry
  // before overwriting it.
  expectPointsNear(symbolsOf(*block), {{s, -s}, {s, s}, {s, s}});
}

// One symbol arrives per call, so the previous point has to survive in entry 0 between calls.
// Index 0 gives (s, 0) at first; index 3 then joins its own -s to the s held from the call before,
// and replaces the held point with (-s, -s).
TEST(MapSymbols, OqpskSampleBasedHoldsTheLatestPointInEntryZero) {
  auto block = mappingBlock({.scheme = SCHEME_OQPSK,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 1,
                             .frameData = FRAME_SAMPLE_BASED});
  const double s = ROOT_HALF;
  block->setInputSignal({0});
  mapSymbols(block->record());
  expectPointsNear(symbolsOf(*block), {{s, 0}});
  block->setInputSignal({3});
  mapSymbols(block->record());
  expectPointsNear(symbolsOf(*block), {{-s, s}});
  expectPointsNear(delayedOf(*block), {{-s, -s}});
  // Unlike in the frame-based case, the counter isn't reduced to 0 after each symbol here.
  EXPECT_EQ(*block->work<int32_t>(WORK_SYMBOL_COUNTER), 2);
}

// Negative zero counts as a valid bit and a valid index because it compares equal to zero. NaN has
// to be refused by both rules, although every ordered comparison with it is false, so a check
// written as "below 0 or above the limit" would let it through.
TEST(MapSymbols, RejectsBadValuesWithTheirMessages) {
  const std::string binary = "Input must be binary.";
  const std::string index = "Input must be an integer in the range of 0 to M-1.";
  const std::string oqpskIndex = "Input must be an integer in the range of 0 to 3.";
  const struct {
    int32_t scheme;
    int32_t inputType;
    double value;
    std::string message;  // empty: accepted
  } cases[] = {
      {SCHEME_QAM, INPUT_BIT, 0.5, binary},
      {SCHEME_QAM, INPUT_BIT, 2.0, binary},
      {SCHEME_QAM, INPUT_BIT, NOT_A_NUMBER, binary},
      {SCHEME_QAM, INPUT_BIT, -1.0, binary},
      {SCHEME_QAM, INPUT_BIT, -0.0, ""},
      {SCHEME_QAM, INPUT_BIT, 1.0, ""},
      {SCHEME_OQPSK, INPUT_BIT, 0.5, binary},
      {SCHEME_OQPSK, INPUT_BIT, -0.0, ""},
      {SCHEME_QAM, INPUT_INTEGER, 15, ""},
      {SCHEME_QAM, INPUT_INTEGER, 16, index},
      {SCHEME_QAM, INPUT_INTEGER, -1, index},
      {SCHEME_QAM, INPUT_INTEGER, 2.5, index},
      {SCHEME_QAM, INPUT_INTEGER, NOT_A_NUMBER, index},
      {SCHEME_QAM, INPUT_INTEGER, -0.0, ""},
      {SCHEME_OQPSK, INPUT_INTEGER, 3, ""},
      {SCHEME_OQPSK, INPUT_INTEGER, 4, oqpskIndex},
      {SCHEME_OQPSK, INPUT_INTEGER, -1, oqpskIndex},
      {SCHEME_OQPSK, INPUT_INTEGER, NOT_A_NUMBER, oqpskIndex},
  };
  for (const auto& c : cases) {
    const double m = c.scheme == SCHEME_OQPSK ? 4 : 16;
    // Exactly one symbol a frame: one integer, two bits for OQPSK, or four bits for M = 16.
    const int32_t width = c.inputType == INPUT_INTEGER ? 1 : (c.scheme == SCHEME_OQPSK ? 2 : 4);
    auto block =
        mappingBlock({.scheme = c.scheme, .m = m, .inputType = c.inputType, .width = width});
    std::vector<double> input(size_t(width), 0.0);
    // The other values stay zero, so the outcome depends on the first value alone.
    input[0] = c.value;
    block->setInputSignal(input);
    mapSymbols(block->record());
    EXPECT_EQ(errorOf(*block), c.message) << "scheme " << c.scheme << " value " << c.value;
  }
}

// The blocks are built with valid codes and changed afterwards, so the bad code is first met by
// the mapper. A whole symbol of valid bits is supplied, which keeps the message about binary input
// from arising instead.
TEST(MapSymbols, RejectsUnknownCodesOnceASymbolIsDue) {
  auto badType = mappingBlock({.width = 4});
  badType->setParam(PARAM_INPUT_TYPE, Param(3.0));
  badType->setInputSignal({0, 0, 0, 0});
  mapSymbols(badType->record());
  EXPECT_EQ(errorOf(*badType), "Invalid input type.");

  auto badScheme = mappingBlock({.width = 4});
  badScheme->setParam(PARAM_MOD_SCHEME, Param(LAST_SCHEME + 1.0));
  // M is set again beside the unknown scheme so that four bits still make one symbol.
  badScheme->setParam(PARAM_M_ARY, Param(16.0));
  badScheme->setInputSignal({0, 0, 0, 0});
  mapSymbols(badScheme->record());
  EXPECT_EQ(errorOf(*badScheme), "Invalid modulation scheme.");
}

// The first frame fills the eight entries with point 1. The second fails at entry 3, so entries 0
// to 2 hold point 2 and entries 3 to 7 still hold point 1: an error neither undoes earlier symbols
// nor clears later ones.
TEST(MapSymbols, AnErrorKeepsTheEarlierSymbolsAndLeavesTheRest) {
  auto block = mappingBlock({.scheme = SCHEME_PSK, .m = 4, .inputType = INPUT_INTEGER, .width = 8});
  block->setInputSignal({1, 1, 1, 1, 1, 1, 1, 1});
  mapSymbols(block->record());
  block->setInputSignal({2, 2, 2, 9, 2, 2, 2, 2});
  mapSymbols(block->record());
  EXPECT_EQ(errorOf(*block), "Input must be an integer in the range of 0 to M-1.");
  const std::vector<Point> symbols = symbolsOf(*block);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(symbols[j], tablePoint(*block, j < 3 ? 2 : 1)) << "entry " << j;
  }
}

TEST(MapSymbols, AnErrorLeavesThePhaseAndCounterWhereTheFrameStopped) {
  auto dpsk = mappingBlock({.scheme = SCHEME_DPSK, .m = 4, .inputType = INPUT_INTEGER, .width = 4});
  dpsk->setInputSignal({1, 1, 7, 1});
  mapSymbols(dpsk->record());
  // Two steps of pi/2 are kept; the refused 7 adds nothing, and the 1 after it is never reached.
  EXPECT_EQ(*dpsk->work<double>(WORK_DPSK_PHASE), 3.141592653589793);

  auto oqpsk =
      mappingBlock({.scheme = SCHEME_OQPSK, .m = 4, .inputType = INPUT_INTEGER, .width = 4});
  oqpsk->setInputSignal({0, 3, 7, 0});
  mapSymbols(oqpsk->record());
  EXPECT_EQ(errorOf(*oqpsk), "Input must be an integer in the range of 0 to 3.");
  // Counted for the failing symbol, not yet reduced for it.
  EXPECT_EQ(*oqpsk->work<int32_t>(WORK_SYMBOL_COUNTER), 3);
  const std::vector<Point> delayed = delayedOf(*oqpsk);
  EXPECT_EQ(delayed[0], tablePoint(*oqpsk, 0));
  EXPECT_EQ(delayed[1], tablePoint(*oqpsk, 3));
  // The failing symbol and the one after it store no point, so their entries keep their initial
  // zeros.
  EXPECT_EQ(delayed[2], Point(0, 0));
  EXPECT_EQ(delayed[3], Point(0, 0));
}

TEST(MapSymbols, NeverReadsTheTrailingValuesOfAPartialSymbol) {
  auto block = mappingBlock({.scheme = SCHEME_PSK, .m = 8, .width = 7});  // S = 2
  // Two symbols of three bits use six values. The seventh isn't a valid bit, so reading it would
  // set an error.
  block->setInputSignal({0, 0, 1, 1, 1, 1, 2.0});
  mapSymbols(block->record());
  EXPECT_EQ(block->error(), nullptr);
}

// --- bounds -----------------------------------------------------------------------------

TEST(MapSymbolsBounds, AWiderInputAfterCompilationFillsOnlyTheDeclaredSymbols) {
  for (int32_t scheme : {SCHEME_PSK, SCHEME_OQPSK}) {
    auto block = mappingBlock({.scheme = scheme, .m = 4, .width = 4});  // S = 2
    // Four doubles are the two complex entries declared for S = 2. The twelve bits set below would
    // make six symbols, so a mapper that took its count from the new width would write over the
    // sentinels.
    GuardedDoubles symbols(4), delayed(4);
    guardWorkVector(*block, WORK_SYMBOLS, symbols);
    guardWorkVector(*block, WORK_DELAYED_SYMBOLS, delayed);
    block->setInputDims({12});
    block->setInputSignal(std::vector<double>(12, 1.0));
    mapSymbols(block->record());
    EXPECT_EQ(block->error(), nullptr);
    EXPECT_TRUE(symbols.sentinelsIntact()) << "scheme " << scheme;
    EXPECT_TRUE(delayed.sentinelsIntact()) << "scheme " << scheme;
  }
}

// A null signal must end in no symbols and no message, with the work vector still at zero.
TEST(MapSymbolsBounds, AMissingInputBufferIsNeverRead) {
  auto block = mappingBlock({.width = 4});
  block->input().signal = nullptr;
  mapSymbols(block->record());
  EXPECT_EQ(block->error(), nullptr);
  EXPECT_EQ(symbolsOf(*block)[0], Point(0, 0));
}

TEST(MapSymbolsBounds, OqpskWithAnotherMReadsOnlyTheInputItHas) {
  // M = 2 gives k = 1 and S = 6 from six bits, while OQPSK takes two bits a symbol.
  auto block = mappingBlock({.scheme = SCHEME_OQPSK, .m = 2, .width = 6});
  GuardedDoubles input(6);
  // Six bits are enough for three OQPSK symbols, while S = 6 would ask for twelve. Going on to the
  // fourth symbol would read a sentinel and leave the error for non-binary input.
  for (double* v = input.data(); v != input.data() + 6; ++v) *v = 0.0;
  block->input().signal = input.data();  // beyond it: sentinels, which are not binary
  mapSymbols(block->record());
  EXPECT_EQ(block->error(), nullptr);

  // M = 8 gives k = 3 and vectors of two entries, while the six bits hold three symbols.
  auto narrow = mappingBlock({.scheme = SCHEME_OQPSK, .m = 8, .width = 6});
  GuardedDoubles symbols(4), delayed(4);
  guardWorkVector(*narrow, WORK_SYMBOLS, symbols);
  guardWorkVector(*narrow, WORK_DELAYED_SYMBOLS, delayed);
  narrow->setInputSignal({0, 0, 0, 1, 1, 0});
  // Repeated calls start from the counter and delayed points left by the one before, so an index
  // that drifts past the two entries would show in a later call.
  for (int call = 0; call < 3; ++call) mapSymbols(narrow->record());
  EXPECT_EQ(narrow->error(), nullptr);
  EXPECT_TRUE(symbols.sentinelsIntact());
  EXPECT_TRUE(delayed.sentinelsIntact());
  // The sentinel checks above catch stray writes; this one catches a stray read, which would bring
  // a sentinel in as the quadrature part.
  for (const Point& p : symbolsOf(*narrow)) EXPECT_NE(p.imag(), GuardedDoubles::SENTINEL);
}

// The frame has three symbols, so 0 to 2 are usable entries and a frame normally starts at 0. The
// starting values cover negative numbers, a start in mid-frame, values past the end and both int32
// limits, where a plain increment or remainder could overflow or go negative.
TEST(MapSymbolsBounds, AnOutOfStepCounterStillSelectsWithinTheFrame) {
  for (int32_t counter : {-7, -1, 2, 5, 1000001, INT32_MAX, INT32_MIN}) {
    auto block = mappingBlock({.scheme = SCHEME_OQPSK, .m = 4, .width = 6});
    GuardedDoubles delayed(6);
    guardWorkVector(*block, WORK_DELAYED_SYMBOLS, delayed);
    *block->work<int32_t>(WORK_SYMBOL_COUNTER) = counter;
    block->setInputSignal({0, 0, 1, 1, 0, 1});
    mapSymbols(block->record());
    // The second call runs from the counter the first one left, which must be usable too.
    mapSymbols(block->record());
    EXPECT_EQ(block->error(), nullptr);
    for (const Point& p : symbolsOf(*block)) {
      EXPECT_NE(p.imag(), GuardedDoubles::SENTINEL) << "counter " << counter;
    }
    EXPECT_TRUE(delayed.sentinelsIntact());
    const int32_t after = *block->work<int32_t>(WORK_SYMBOL_COUNTER);
    // Whatever the start, the counter must end as a valid entry of the three-symbol frame.
    EXPECT_TRUE(after >= 0 && after < 3) << "counter " << counter << " -> " << after;
  }
}

TEST(MapSymbolsBounds, ACounterAtItsLargestValueStartsAgain) {
  auto block = mappingBlock({.scheme = SCHEME_OQPSK,
                             .m = 4,
                             .inputType = INPUT_INTEGER,
                             .width = 1,
                             .frameData = FRAME_SAMPLE_BASED});
  *block->work<int32_t>(WORK_SYMBOL_COUNTER) = INT32_MAX;
  block->setInputSignal({1});
  mapSymbols(block->record());
  // Adding 1 to INT32_MAX would be signed overflow, which is undefined in C++, so the count
  // restarts at 0.
  EXPECT_EQ(*block->work<int32_t>(WORK_SYMBOL_COUNTER), 0);
}

TEST(MapSymbolsBounds, AnIndexBeyondANarrowerTableIsRefused) {
  // Declared for 4 points; M then grows to 16 during the run.
  auto block = mappingBlock({.scheme = SCHEME_PSK, .m = 4, .inputType = INPUT_INTEGER, .width = 2});
  // Eight doubles hold the four declared complex points. Index 9 passes the range check for M = 16
  // but lies past this table, so a second limit, the table's own width, has to stop it.
  GuardedDoubles table(8);
  guardWorkVector(*block, WORK_CONSTELLATION, table);
  block->setParam(PARAM_M_ARY, Param(16.0));
  block->setInputSignal({3, 9});
  mapSymbols(block->record());
  EXPECT_EQ(errorOf(*block), "Symbol index is outside the constellation table.");
  // Index 3 is the last entry of the declared table and is still mapped; the refusal begins with
  // the symbol after it.
  EXPECT_EQ(symbolsOf(*block)[0], tablePoint(*block, 3));
  EXPECT_EQ(symbolsOf(*block)[1], Point(0, 0));

  // The real tables of DPSK and PAM are bounded by their own width.
  for (int32_t scheme : {SCHEME_DPSK, SCHEME_PAM}) {
    auto real = mappingBlock({.scheme = scheme, .m = 4, .inputType = INPUT_INTEGER, .width = 1});
    real->setParam(PARAM_M_ARY, Param(16.0));
    // Index 4 is the first one past a table of four entries, which catches a limit that is off by
    // one.
    real->setInputSignal({4});
    mapSymbols(real->record());
    EXPECT_EQ(errorOf(*real), "Symbol index is outside the constellation table.") << scheme;
  }
}

// Both a count below seven and a null array must stop the mapper before it touches a vector. The
// input holds valid ones, so a symbol left at (0, 0) shows that nothing was mapped.
TEST(MapSymbolsBounds, DoesNothingWithoutTheSevenWorkVectors) {
  auto block = mappingBlock({.width = 4});
  block->setInputSignal({1, 1, 1, 1});
  block->record()->numWorkVectors = 6;
  mapSymbols(block->record());
  EXPECT_EQ(block->error(), nullptr);
  EXPECT_EQ(symbolsOf(*block)[0], Point(0, 0));

  block->record()->numWorkVectors = 7;
  WorkVectorRecord* vectors = block->record()->workVectors;
  block->record()->workVectors = nullptr;
  mapSymbols(block->record());
  EXPECT_EQ(block->error(), nullptr);
  // The array is put back before the symbols are read for the final check.
  block->record()->workVectors = vectors;
  EXPECT_EQ(symbolsOf(*block)[0], Point(0, 0));
}

}  // namespace
}  // namespace qftest
