/*
 * Checks who owns the memory that zyCalloc and the matrix calls hand out. While a CallScope lives,
 * allocations count towards the innermost one, and when it ends they count towards the enclosing
 * scope again. The tests follow this through ownedCount and look for zero-filled contents. The
 * copy test opens no scope: there ArrayPtr holds both the source arrays and their copies.
 */
#include "host/call_scope.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Looks at bytes, not doubles, so a negative zero would count as non-zero.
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
    // The block and the matrix count as one each, and the outer count stays at 1 while the inner
    // scope lives.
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

TEST(CallScope, ACopiedArrayHoldsItsOwnElementsOfEveryKind) {
  qfhost::ArrayPtr complex(zyCreateNumericMatrix(2, 3, ZY_DOUBLE_CLASS, ZY_COMPLEX));
  for (size_t i = 0; i < 6; ++i) {
    // Real and imaginary parts differ in sign, so a copy that mixed them up would show.
    zyGetPr(complex.get())[i] = static_cast<double>(i);
    zyGetPi(complex.get())[i] = -static_cast<double>(i);
  }
  zySetSparse(complex.get(), true);
  qfhost::ArrayPtr integers(zyCreateNumericMatrix(1, 2, ZY_INT32_CLASS, ZY_REAL));
  static_cast<int32_t*>(zyGetData(integers.get()))[1] = -7;
  // No rows but 4 columns: the copy must keep the shape although there are no elements.
  qfhost::ArrayPtr empty(zyCreateNumericMatrix(0, 4, ZY_DOUBLE_CLASS, ZY_REAL));

  const qfhost::ArrayPtr complexCopy = qfhost::copyArray(complex.get());
  const qfhost::ArrayPtr integersCopy = qfhost::copyArray(integers.get());
  const qfhost::ArrayPtr emptyCopy = qfhost::copyArray(empty.get());

  ASSERT_TRUE(zyIsComplex(complexCopy.get()));
  EXPECT_TRUE(zyIsSparse(complexCopy.get()));
  EXPECT_EQ(zyGetM(complexCopy.get()), 2U);
  EXPECT_EQ(zyGetN(complexCopy.get()), 3U);
  EXPECT_NE(zyGetPr(complexCopy.get()), zyGetPr(complex.get()));
  // Written after the copy was taken, so the 5 read back from the copy proves separate storage.
  zyGetPr(complex.get())[5] = 99.0;
  EXPECT_EQ(zyGetPr(complexCopy.get())[5], 5.0);
  EXPECT_EQ(zyGetPi(complexCopy.get())[4], -4.0);
  EXPECT_EQ(zyGetClassId(integersCopy.get()), ZY_INT32_CLASS);
  EXPECT_EQ(static_cast<const int32_t*>(zyGetData(integersCopy.get()))[1], -7);
  EXPECT_EQ(zyGetN(emptyCopy.get()), 4U);
  EXPECT_EQ(zyGetNumberOfElements(emptyCopy.get()), 0U);
}

}  // namespace
