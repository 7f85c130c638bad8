/*
 * Calls sizesQuery once, with three empty arrays and a zero flag, and checks two entries of the
 * array it returns while a CallScope is open.
 */
#include <gtest/gtest.h>

#include "framework/sizes_query.h"
#include "host/call_scope.h"

TEST(SizesQuery, AnswersWithTheVersion) {
  qfhost::CallScope scope;
  auto empty = qfhost::makeDoubleArray(0, 0, nullptr);
  auto flag = qfhost::makeScalar(0.0);
  const zyArray* rhs[4] = {empty.get(), empty.get(), empty.get(), flag.get()};
  zyArray* lhs[2] = {nullptr, nullptr};
  sizesQuery(1, lhs, 4, rhs);
  ASSERT_NE(lhs[0], nullptr);
  EXPECT_EQ(zyGetPr(lhs[0])[19], 5200229.0);
  EXPECT_EQ(zyGetPr(lhs[0])[23], 8192.0);
}
