/*
 * Checks the parser that turns command-line text into a matrix of doubles: commas part the
 * columns, semicolons part the rows. Accepted texts are compared by shape and stored values,
 * refused ones by the whole message of the UsageError.
 */
#include "cli/options/array_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/errors.h"

namespace {

struct LiteralCase {
  const char* text;
  size_t rows;
  size_t columns;
  // The values as they lie in memory, column after column: "1,2;3,4" has the rows 1 2 and 3 4 and
  // is stored as 1, 3, 2, 4.
  std::vector<double> columnOrder;
};

TEST(ArrayLiteral, ShapesAndValues) {
  const LiteralCase cases[] = {
      {"", 0, 0, {}},
      {"1.5", 1, 1, {1.5}},
      {"1,0,-1", 1, 3, {1, 0, -1}},
      {"1;0;-1", 3, 1, {1, 0, -1}},
      {"1,2;3,4", 2, 2, {1, 3, 2, 4}},
      {" 1 , 2 ", 1, 2, {1, 2}},
      {"1e3", 1, 1, {1000}},
      {"-0x0p3", 1, 1, {-0.0}},
      {"0x1p3", 1, 1, {8}},
      {"-inf", 1, 1, {-INFINITY}},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.text);
    qfhost::ArrayPtr array = qfcli::parseArrayLiteral(c.text);
    // The shape and class are asserted, not expected, because the loop below reads raw memory by
    // the row's count.
    ASSERT_EQ(zyGetM(array.get()), c.rows);
    ASSERT_EQ(zyGetN(array.get()), c.columns);
    ASSERT_TRUE(zyIsDouble(array.get()));
    for (size_t i = 0; i < c.columnOrder.size(); ++i) {
      EXPECT_EQ(zyGetPr(array.get())[i], c.columnOrder[i]);
    }
  }
}

// Equality cannot check these: NaN differs from itself and -0.0 equals 0.0.
TEST(ArrayLiteral, KeepsNanAndTheSignOfZero) {
  EXPECT_TRUE(std::isnan(zyGetPr(qfcli::parseArrayLiteral("nan").get())[0]));
  EXPECT_TRUE(std::signbit(zyGetPr(qfcli::parseArrayLiteral("-0").get())[0]));
}

TEST(ArrayLiteral, RefusesAnythingElseNamingTheText) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "Invalid array literal \"abc\": \"abc\" is not a number"},
      {"1,,2", "Invalid array literal \"1,,2\": an element is missing"},
      {"1,2;3", "Invalid array literal \"1,2;3\": its rows have different lengths"},
      {"1 2", "Invalid array literal \"1 2\": \"1 2\" is not a number"},
      {"--nlhs", "Invalid array literal \"--nlhs\": \"--nlhs\" is not a number"},
      {"1;", "Invalid array literal \"1;\": an element is missing"},
  };
  for (const auto& [text, message] : cases) {
    try {
      qfcli::parseArrayLiteral(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const qfengine::UsageError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

}  // namespace
