// Every kernel set this processor runs reads bits and indexes by the mapper's one rule of an
// input value (block/rules/input_values.h), whatever the value and wherever it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "block/mapping/kernels/frame_kernels.h"
#include "block/rules/input_values.h"

namespace {

// Builds input arrays that are regular except for one edge value, moves that value through each
// position, and compares each available kernel set with the scalar rules isBit, isIndex and
// indexOf. The portable set is in the list on any machine, and the AVX2 set joins it when its
// getter returns non-null. Both tests run the same loops over the sets, so a failure names the set
// and the value.
std::vector<const FrameKernels*> kernelSets() {
  std::vector<const FrameKernels*> sets{&portableFrameKernels()};
  if (const FrameKernels* wide = avx2FrameKernels()) sets.push_back(wide);
  return sets;
}

// Values next to a decision: 1 - 1e-16 rounds to the largest double below 1, 2147483648 is one
// above the int32 range and -2147483649 one below it. Negative zero compares equal to zero
// although its bits differ.
const std::vector<double>& edgeValues() {
  static const std::vector<double> values{
      0.0,    1.0,       -0.0,         0.5,      2.0,       -1.0,         7.0,          8.0,
      1e-300, 1 - 1e-16, std::nan(""), INFINITY, -INFINITY, 2147483648.0, -2147483649.0};
  return values;
}

TEST(FrameKernels, PackBitsFollowsTheRuleOfABitAtEveryPosition) {
  for (const FrameKernels* set : kernelSets()) {
    for (double odd : edgeValues()) {
      // 63, 64 and 65 lie around the edge of a 64-bit word, and 130 reaches a third word.
      for (int64_t count : {1, 3, 4, 5, 63, 64, 65, 130}) {
        for (int64_t at = 0; at < count; ++at) {
          std::vector<double> values(static_cast<size_t>(count));
          for (int64_t i = 0; i < count; ++i) values[i] = static_cast<double>(i % 3 == 0);
          values[at] = odd;
          // Both arrays start uninitialised and are checked up to MAX_PACKED_VALUES, so packBits
          // must also write zeros past count.
          uint64_t ones[PACKED_WORDS], valid[PACKED_WORDS];
          set->packBits(values.data(), count, ones, valid);
          for (int64_t i = 0; i < MAX_PACKED_VALUES; ++i) {
            const bool one = (ones[i / 64] >> (i % 64) & 1) != 0;
            const bool bit = (valid[i / 64] >> (i % 64) & 1) != 0;
            ASSERT_EQ(one, i < count && values[i] == 1.0) << set->name << " value " << odd;
            ASSERT_EQ(bit, i < count && isBit(values[i])) << set->name << " value " << odd;
          }
        }
      }
    }
  }
}

TEST(FrameKernels, ReadIndexesStopsWhereTheRuleOfAnIndexDoes) {
  for (const FrameKernels* set : kernelSets()) {
    for (double last : {0.0, 1.0, 7.0, 255.0, 2147483646.0}) {
      for (double odd : edgeValues()) {
        for (int64_t count : {1, 4, 5, 9}) {
          for (int64_t at = 0; at < count; ++at) {
            std::vector<double> values(static_cast<size_t>(count));
            // Fills with valid indexes, such as 0, 1, 0, 1 for last = 1, so that the odd value
            // alone can end the run.
            for (int64_t i = 0; i < count; ++i)
              values[i] = std::fmod(static_cast<double>(i), last + 1);
            values[at] = odd;
            int64_t stop = 0;
            while (stop < count && isIndex(values[stop], last)) ++stop;
            std::vector<uint32_t> keys(static_cast<size_t>(count));
            ASSERT_EQ(set->readIndexes(values.data(), count, last, keys.data()), stop)
                << set->name << " value " << odd << " at " << at << " last " << last;
            // Keys from the stopping place on are left unchecked, as the kernel promises nothing
            // there.
            for (int64_t i = 0; i < stop; ++i) ASSERT_EQ(keys[i], indexOf(values[i]));
          }
        }
      }
    }
  }
}

}  // namespace
