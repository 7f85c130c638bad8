#include "host/call_scope.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

bool allZero(const void* memory, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(memory);
  for (size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(CallScope, CallocGivesZeroFilledDistinctBlocks) {
  qfhost::CallScope scope;
  void* a = zyCalloc(16, sizeof(double));
  void* b = zyCalloc(0, sizeof(double));  // an empty request still gets its own pointer
  void* c = zyCalloc(3, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_TRUE(allZero(a, 16 * sizeof(double)));
  EXPECT_EQ(scope.ownedCount(), 3u);
}

TEST(CallScope, TheInnermostScopeOwnsWhatIsAllocatedWhileItLives) {
  qfhost::CallScope outer;
  zyCalloc(1, 8);
  {
    qfhost::CallScope inner;
    zyCalloc(1, 8);
    zyArray* matrix = zyCreateDoubleMatrix(38, 1, ZY_REAL);
    EXPECT_EQ(zyGetM(matrix), 38u);
    EXPECT_TRUE(allZero(zyGetPr(matrix), 38 * sizeof(double)));
    EXPECT_EQ(inner.ownedCount(), 2u);
    EXPECT_EQ(outer.ownedCount(), 1u);
  }
  // The inner scope freed its own; allocations go to the outer one again.
  zyCreateDoubleMatrix(1, 1, ZY_COMPLEX);
  EXPECT_EQ(outer.ownedCount(), 2u);
}

TEST(CallScope, RepeatedCallsInTheirOwnScopesKeepNothing) {
  // Under the sanitizer and valgrind runs, a block kept past its scope shows as a leak.
  for (int call = 0; call < 1000; ++call) {
    qfhost::CallScope scope;
    zyCalloc(64, sizeof(double));
    zyCreateDoubleMatrix(38, 1, ZY_REAL);
    ASSERT_EQ(scope.ownedCount(), 2u);
  }
}

}  // namespace
