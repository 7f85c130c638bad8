// The constellation table is never written past its declared width, and the general
// constellation's parts are never read past their end.
#include <gtest/gtest.h>

#include "constellation_fixture.h"

namespace qftest {
namespace {

// Exactly representable as a double, so an untouched element compares equal.
constexpr double SENTINEL = 12345.5;

// Replaces the storage of `constellation` with a larger buffer, keeping the declared width,
// so that a write past the width lands on a sentinel instead of foreign memory.
class GuardedTable {
 public:
  // The block's record points into this object's storage from here on, so the guard must stay
  // alive while the block's functions run.
  explicit GuardedTable(TestBlock& block) : vector_(block->workVectors[WORK_CONSTELLATION]) {
    // The width counts elements, and a complex one takes two doubles: 2 complex points give 4.
    declaredDoubles_ = static_cast<size_t>(vector_.width) * (vector_.complex != 0 ? 2 : 1);
    // The declared part is filled as well, so a test can also tell whether the table was written
    // at all. Writes are noticed up to 16 doubles past the width.
    storage_.assign(declaredDoubles_ + 16, SENTINEL);
    vector_.data = storage_.data();
  }
  size_t declaredDoubles() const { return declaredDoubles_; }
  double at(size_t i) const { return storage_[i]; }
  // True when nothing beyond the declared width was touched.
  bool tailIntact() const {
    for (size_t i = declaredDoubles_; i < storage_.size(); ++i) {
      if (storage_[i] != SENTINEL) return false;
    }
    return true;
  }

 private:
  WorkVectorRecord& vector_;
  size_t declaredDoubles_ = 0;
  std::vector<double> storage_;
};

// Both a block without declared work vectors and one with only three records must be left alone,
// without an error.
TEST(ConstellationBounds, WritesNothingWithoutTheSevenVectors) {
  TestBlock undeclared;
  undeclared.setInputDims({4});
  mdlInitializeConditions(undeclared.record());
  EXPECT_EQ(undeclared.error(), nullptr);

  // An engine that provides fewer records than the block declares.
  TestBlock partial;
  // The complex constellation of width 4 spans all 8 doubles and the other two records point
  // inside it, so one comparison catches a write through any of them.
  std::vector<double> storage(8, SENTINEL);
  WorkVectorRecord records[3] = {{4, TYPE_DOUBLE, 1, storage.data(), "constellation"},
                                 {1, TYPE_DOUBLE, 0, storage.data() + 4, "symbolReady"},
                                 {1, TYPE_DOUBLE, 0, storage.data() + 6, "symbols"}};
  partial->workVectors = records;
  partial->numWorkVectors = 3;
  mdlInitializeConditions(partial.record());
  mdlProcessParameters(partial.record());
  EXPECT_EQ(storage, std::vector<double>(8, SENTINEL));
}

// Two complex points are declared, fewer than the four of the scheme. Element 3 is the imaginary
// part of point 1, the last double that fits, so the test shows that filling goes right up to the
// width and stops there.
TEST(ConstellationBounds, OqpskFillsOnlyWhatATableOfFewerThanFourPointsHolds) {
  auto block = builtBlock(SCHEME_OQPSK, 2);
  GuardedTable table(*block);
  ASSERT_EQ(table.declaredDoubles(), 4u);
  buildConstellation(block->record());
  EXPECT_TRUE(table.tailIntact());
  EXPECT_NEAR(table.at(3), -0.7071067811865476, 1e-15);  // point 1 = (+, -) was written
}

// The table keeps the width declared for the first parameters while the new ones ask for more.
// From PAM to PSK the count stays at 4, but complex points need 8 doubles where 4 were declared.
TEST(ConstellationBounds, AParameterChangeDuringARunStaysWithinTheDeclaredTable) {
  const struct {
    const char* change;
    int declaredScheme;
    int newScheme;
    double newM;
  } cases[] = {
      {"larger M", SCHEME_PSK, SCHEME_PSK, 16},
      {"real table, complex scheme", SCHEME_PAM, SCHEME_PSK, 4},
      {"QAM of 2^30 points", SCHEME_QAM, SCHEME_QAM, 1073741824.0},
      {"PAM of the largest M", SCHEME_PAM, SCHEME_PAM, 2147483647.0},
      {"general constellation with more points", SCHEME_GENERAL, SCHEME_GENERAL, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    auto block = builtBlock(c.declaredScheme, 4,
                            {{PARAM_POWER_TYPE, Param(POWER_MIN_DISTANCE)},
                             {PARAM_MIN_DISTANCE, 2.0},
                             {PARAM_CONST_REAL, Param({1, 2})},
                             {PARAM_CONST_IMAG, Param({3, 4})}});
    GuardedTable table(*block);
    block->setParam(PARAM_MOD_SCHEME, Param(c.newScheme));
    block->setParam(PARAM_M_ARY, c.newM);
    // Set for every case, but it matters to the general scheme, whose table was declared for two
    // points and now gets eight real parts.
    block->setParam(PARAM_CONST_REAL, Param({1, 2, 3, 4, 5, 6, 7, 8}));
    mdlProcessParameters(block->record());
    EXPECT_EQ(block->error(), nullptr);
    EXPECT_TRUE(table.tailIntact());
    // Guards against passing just because nothing was written.
    EXPECT_NE(table.at(0), SENTINEL);
  }
}

// The tables were declared for 4 points, so only the first entries of the huge constellations
// exist to be compared.
TEST(ConstellationBounds, HugeSizesGiveTheirOuterLevelsWithoutOverflow) {
  auto qam = builtBlock(SCHEME_QAM, 4,
                        {{PARAM_POWER_TYPE, Param(POWER_MIN_DISTANCE)}, {PARAM_MIN_DISTANCE, 2.0}});
  qam->setParam(PARAM_M_ARY, 1073741824.0);  // 2^30: a 32768 x 32768 square
  mdlProcessParameters(qam->record());
  // At a minimum distance of 2 the levels are odd numbers, from -32767 to 32767 for a side of
  // 32768. The first point takes the top imaginary level and the next is one step of 2 below.
  EXPECT_EQ(complexTable(*qam)[0], Point(-32767, 32767));
  EXPECT_EQ(complexTable(*qam)[1], Point(-32767, 32765));

  auto pam = builtBlock(SCHEME_PAM, 4,
                        {{PARAM_POWER_TYPE, Param(POWER_MIN_DISTANCE)}, {PARAM_MIN_DISTANCE, 2.0}});
  pam->setParam(PARAM_M_ARY, 2147483647.0);
  mdlProcessParameters(pam->record());
  // The lowest level is -(M - 1), here -2147483646, with M the largest 32-bit signed integer.
  EXPECT_EQ(realTable(*pam)[0], -2147483646.0);
}

// The real part sets the number of points, even where its values are not read: three real parts
// give three points though M is 8.
TEST(GeneralConstellation, ReadsMissingOrNonDoublePartsAsZero) {
  const struct {
    const char* name;
    Param real;
    Param imag;
    std::vector<Point> expected;
  } cases[] = {
      {"shorter imaginary part", Param({1, 2, 3}), Param({4}), {{1, 4}, {2, 0}, {3, 0}}},
      {"int32 imaginary part",
       Param({1, 2}),
       [] {
         Param p({5, 6});
         // Only the class id changes, so if the values were read regardless of it, the imaginary
         // parts would not come out as zero.
         p.classId = ZY_INT32_CLASS;
         return p;
       }(),
       {{1, 0}, {2, 0}}},
      {"single real part",
       [] {
         Param p({5, 6});
         p.classId = ZY_SINGLE_CLASS;
         return p;
       }(),
       Param({7, 8}),
       {{0, 7}, {0, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto block =
        builtBlock(SCHEME_GENERAL, 8, {{PARAM_CONST_REAL, c.real}, {PARAM_CONST_IMAG, c.imag}});
    // Comparing whole vectors checks the number of points along with their values.
    EXPECT_EQ(complexTable(*block), c.expected);
  }
}

}  // namespace
}  // namespace qftest
