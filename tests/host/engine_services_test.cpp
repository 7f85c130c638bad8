/*
 * Checks the sample-hit query, the setters that report port dimensions and the registry that turns
 * a double back into a record pointer, all on records built by hand. HitFixture holds the tables
 * the hit query reads. DimsFixture installs callbacks that copy what they are handed into a
 * DimsSpy, which they reach through engineContext. The registry tests unregister what they
 * register, because the records live on the stack and end with the test.
 */
#include "quarnelflux/engine_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A record with two tasks and three sample-time indexes (index 2 names a task the engine
// does not have).
struct HitFixture {
  int32_t hits[2] = {0, 0};
  int32_t tasks[3] = {0, 1, 7};
  EngineInfo info{};
  BlockRecord record{};

  // The record points into this very object, so a fixture is built where it is used and not
  // copied; a copy would still point at the first one's tables.
  HitFixture() {
    info.sampleHits = hits;
    info.numTasks = 2;
    info.stepKind = 1;
    record.engineInfo = &info;
    record.sampleTimeTask = tasks;
    record.numSampleTimeTasks = 3;
  }
};

// The index goes through sampleTimeTask to a task, and that task's hit decides. In {1, 1, 0, 1,
// false}, index 1 leads to task 1, whose hit is 0; the hit of task 0 does not count.
TEST(IsSampleHit, IsTrueOnlyOnAMajorStepWhoseTaskHits) {
  struct {
    int32_t stepKind, hit0, hit1, index;
    bool expected;
  } cases[] = {
      {1, 1, 0, 0, true},   {1, 1, 0, 1, false}, {1, 0, 1, 1, true},
      {0, 1, 1, 0, false},  {2, 1, 1, 0, false},  // only stepKind 1 is a major step
      {1, 1, 1, -1, false}, {1, 1, 1, 3, false},  // index outside sampleTimeTask
      {1, 1, 1, 2, false},                        // task outside sampleHits
  };
  for (const auto& c : cases) {
    HitFixture f;
    f.info.stepKind = c.stepKind;
    f.hits[0] = c.hit0;
    f.hits[1] = c.hit1;
    EXPECT_EQ(isSampleHit(&f.record, c.index), c.expected)
        << "stepKind " << c.stepKind << " hits " << c.hit0 << c.hit1 << " index " << c.index;
  }
}

// Each fixture has a hit on task 0 of a major step, so only the table taken away can make the
// answer false.
TEST(IsSampleHit, IsFalseWithoutTheEngineTables) {
  HitFixture f;
  f.hits[0] = 1;
  f.record.sampleTimeTask = nullptr;
  EXPECT_FALSE(isSampleHit(&f.record, 0));
  HitFixture g;
  g.hits[0] = 1;
  g.info.sampleHits = nullptr;
  EXPECT_FALSE(isSampleHit(&g.record, 0));
  HitFixture h;
  h.record.engineInfo = nullptr;
  EXPECT_FALSE(isSampleHit(&h.record, 0));
}

// What the engine's dimension entries were handed, and what they answer.
struct DimsSpy {
  // The starting values differ from what the tests expect of a call, so an entry that was not
  // reached, or a field left unset, shows up.
  int answer = 1;
  int calls = 0;
  char side = '?';
  int32_t port = -9;
  int32_t width = 0;
  std::vector<int32_t> dims;
  bool hadNext = true;
};

int recordDims(char side, BlockRecord* record, int32_t port, const DimsInfo* info) {
  auto* spy = static_cast<DimsSpy*>(record->engineInfo->engineContext);
  ++spy->calls;
  spy->side = side;
  spy->port = port;
  spy->width = info->width;
  // Copied during the call, so that the later checks do not depend on how long info and its dims
  // live.
  spy->dims.assign(info->dims, info->dims + info->numDims);
  spy->hadNext = info->next != nullptr;
  return spy->answer;
}
// The engine's entries are plain function pointers with no argument for the side, so each side has
// its own function to add it.
int inputEntry(BlockRecord* r, int32_t port, const DimsInfo* d) {
  return recordDims('i', r, port, d);
}
int outputEntry(BlockRecord* r, int32_t port, const DimsInfo* d) {
  return recordDims('o', r, port, d);
}

struct DimsFixture {
  DimsSpy spy;
  EngineInfo info{};
  BlockRecord record{};
  DimsFixture() {
    info.setInputPortDimensionInfo = inputEntry;
    info.setOutputPortDimensionInfo = outputEntry;
    info.engineContext = &spy;
    record.engineInfo = &info;
  }
};

// The width is the product of the dimensions, 4 x 3 = 12, and -1 as soon as one of them is -1.
// 65536 x 65536 is 2^32, too large for int32_t, and gives -1 too, while the dims still pass
// through as given.
TEST(PortDimsServices, PassVectorAndMatrixShapesToTheEngine) {
  struct {
    bool matrix;
    int32_t a, b;
    int32_t width;
    std::vector<int32_t> dims;
  } cases[] = {
      {false, 8, 0, 8, {8}},
      {false, -1, 0, -1, {-1}},
      {true, 4, 3, 12, {4, 3}},
      {true, -1, 3, -1, {-1, 3}},
      {true, 4, -1, -1, {4, -1}},
      {true, 0, 5, 0, {0, 5}},
      {true, 65536, 65536, -1, {65536, 65536}},  // the product fits no width
  };
  for (const auto& c : cases) {
    for (char side : {'i', 'o'}) {
      DimsFixture f;
      // Neither 0 nor 1, so a setter that reduced the answer to a plain yes or no would be
      // noticed.
      f.spy.answer = 7;
      int result = c.matrix ? (side == 'i' ? setInputPortMatrixDims(&f.record, 1, c.a, c.b)
                                           : setOutputPortMatrixDims(&f.record, 1, c.a, c.b))
                            : (side == 'i' ? setInputPortVectorDims(&f.record, 1, c.a)
                                           : setOutputPortVectorDims(&f.record, 1, c.a));
      SCOPED_TRACE(::testing::Message() << side << " " << c.a << " x " << c.b);
      EXPECT_EQ(result, 7);  // the entry's answer, unchanged
      EXPECT_EQ(f.spy.calls, 1);
      EXPECT_EQ(f.spy.side, side);
      EXPECT_EQ(f.spy.port, 1);
      EXPECT_EQ(f.spy.width, c.width);
      EXPECT_EQ(f.spy.dims, c.dims);
      EXPECT_FALSE(f.spy.hadNext);
    }
  }
}

TEST(PortDimsServices, SucceedWhenTheEngineOffersNoEntryAndPassARefusalOn) {
  DimsFixture f;
  f.info.setInputPortDimensionInfo = nullptr;
  f.info.setOutputPortDimensionInfo = nullptr;
  EXPECT_EQ(setInputPortVectorDims(&f.record, 0, 4), 1);
  EXPECT_EQ(setOutputPortMatrixDims(&f.record, 0, 2, 2), 1);
  EXPECT_EQ(f.spy.calls, 0);

  DimsFixture g;
  g.spy.answer = 0;
  EXPECT_EQ(setOutputPortVectorDims(&g.record, 0, 4), 0);
}

TEST(RecordRegistry, ResolvesOnlyLiveRegisteredRecords) {
  BlockRecord live{};
  BlockRecord stranger{};
  vekRegisterRecord(&live);
  const double address = vekRecordAddress(&live);
  EXPECT_EQ(vekLookupRecord(address), &live);
  // The address survives its trip through a double exactly.
  EXPECT_EQ(static_cast<uintptr_t>(address), reinterpret_cast<uintptr_t>(&live));
  // An address can be taken of a record that was not registered, but looking it up finds nothing.
  EXPECT_EQ(vekLookupRecord(vekRecordAddress(&stranger)), nullptr);
  vekUnregisterRecord(&live);
  EXPECT_EQ(vekLookupRecord(address), nullptr);
}

// The live record stays registered throughout, so address + 0.5 would find it if the fraction were
// cut off. NaN, the infinities, -address, 2^64 and 1e300 have no defined conversion to a 64-bit
// unsigned integer, so they have to be turned away before one.
TEST(RecordRegistry, RefusesValuesNoAddressCanHave) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  BlockRecord live{};
  vekRegisterRecord(&live);
  const double address = vekRecordAddress(&live);
  for (double value : {std::nan(""), inf, -inf, -address, address + 0.5, 0.0, 8.0,
                       18446744073709551616.0, 1e300}) {
    EXPECT_EQ(vekLookupRecord(value), nullptr) << value;
  }
  vekUnregisterRecord(&live);
}

}  // namespace
