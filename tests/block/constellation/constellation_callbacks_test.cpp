// mdlInitializeConditions, mdlProcessParameters and the failures of buildConstellation.
#include <gtest/gtest.h>

#include <cstring>

#include "constellation_fixture.h"
#include "quarnelflux/scheme_traits.h"

namespace qftest {
namespace {

// The bytes of a work vector's storage, as declared.
size_t storageBytes(TestBlock& block, int index) {
  const WorkVectorRecord& vector = block->workVectors[index];
  // Width counts entries, not bytes, so it is multiplied by the size of one entry before it serves
  // as a memory length.
  return static_cast<size_t>(vector.width) * workEntryBytes(vector);
}

// Returns a copy, which keeps the old contents comparable after a rebuild has written over the
// vector in place.
std::vector<unsigned char> bytesOf(TestBlock& block, int index) {
  const auto* data = block.work<unsigned char>(index);
  return std::vector<unsigned char>(data, data + storageBytes(block, index));
}

TEST(BuildConstellation, RefusesAnUnknownSchemeAndKeepsTheTable) {
  for (double scheme : {0.0, LAST_SCHEME + 1.0}) {
    auto block = builtBlock(SCHEME_PSK, 4);
    const std::vector<Point> before = complexTable(*block);
    // The scheme changes only after a valid build, so there is a filled 4-point table that a
    // refused rebuild could damage.
    block->setParam(PARAM_MOD_SCHEME, scheme);
    buildConstellation(block->record());
    EXPECT_STREQ(block->error(), "Invalid operation mode.");
    EXPECT_EQ(complexTable(*block), before);
  }
}

TEST(BuildConstellation, RefusesAnUnknownPowerTypeOnlyWhereItScalesTheTable) {
  for (int scheme : {SCHEME_PAM, SCHEME_QAM}) {
    SCOPED_TRACE(scheme);
    auto block = builtBlock(scheme, 4);
    const std::vector<unsigned char> before = bytesOf(*block, WORK_CONSTELLATION);
    block->setParam(PARAM_POWER_TYPE, 4.0);
    buildConstellation(block->record());
    EXPECT_STREQ(block->error(), "Invalid Power type.");
    EXPECT_EQ(bytesOf(*block, WORK_CONSTELLATION), before);
  }
  // PSK builds with the same power type 4. Entry 1 of 4 lies at angle pi/2, so its imaginary part
  // is 1, the unscaled radius.
  auto psk = builtBlock(SCHEME_PSK, 4, {{PARAM_POWER_TYPE, 4.0}});
  EXPECT_EQ(psk->error(), nullptr);
  EXPECT_NEAR(complexTable(*psk)[1].imag(), 1.0, 1e-15);
}

TEST(InitializeConditions, ClearsTheDpskPhaseEvenWhenTheBuildFails) {
  auto block = builtBlock(SCHEME_DPSK, 4);
  *block->work<double>(WORK_DPSK_PHASE) = 2.5;
  block->setParam(PARAM_MOD_SCHEME, 9.0);
  // The build fails here, yet the phase must drop from 2.5 to 0, so the reset may not depend on
  // the build's success.
  mdlInitializeConditions(block->record());
  EXPECT_STREQ(block->error(), "Invalid operation mode.");
  EXPECT_EQ(*block->work<double>(WORK_DPSK_PHASE), 0.0);
}

TEST(ProcessParameters, RebuildsTheIncrementsAndLeavesTheRunningStateAlone) {
  auto block = builtBlock(SCHEME_DPSK, 4);
  *block->work<double>(WORK_DPSK_PHASE) = 2.5;
  // Every other vector holds a pattern that must survive the rebuild.
  const int others[] = {WORK_SYMBOL_READY, WORK_SYMBOLS, WORK_DELAYED_SYMBOLS, WORK_SAMPLE_COUNTER,
                        WORK_SYMBOL_COUNTER};
  for (int index : others) {
    std::memset(block->work<unsigned char>(index), 0x5a, storageBytes(*block, index));
  }

  block->setParam(PARAM_PHASE_OFFSET, 0.7853981633974483);
  mdlProcessParameters(block->record());

  EXPECT_EQ(block->error(), nullptr);
  // The offset pi/4 is added to each increment k * pi/2: entry 0 becomes 0.785 and entry 3 becomes
  // 4.712 + 0.785 = 5.498.
  EXPECT_DOUBLE_EQ(realTable(*block)[0], 0.7853981633974483);
  EXPECT_DOUBLE_EQ(realTable(*block)[3], 5.497787143782138);
  // Unlike mdlInitializeConditions, a parameter change must keep the accumulated phase, or the
  // signal would jump in the middle of a run.
  EXPECT_EQ(*block->work<double>(WORK_DPSK_PHASE), 2.5);
  for (int index : others) {
    EXPECT_EQ(bytesOf(*block, index), std::vector<unsigned char>(storageBytes(*block, index), 0x5a))
        << "vector " << index;
  }
}

}  // namespace
}  // namespace qftest
