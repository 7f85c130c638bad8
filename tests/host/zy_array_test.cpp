/*
 * Checks what host arrays report about their shape, class and storage, how their values are laid
 * out, how oversized requests fail, how infinity and NaN are told apart, and how an error text
 * leaves as an exception. A table of ArrayCase rows drives one parameterised test, and the other
 * tests stand alone. Arrays are held by an ArrayPtr; only the zyCalloc check opens a CallScope.
 */
#include "quarnelflux/zy_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "host/call_scope.h"

namespace {

struct ArrayCase {
  // Also the suffix of the test's name, so it must be unique and made of letters and digits.
  std::string name;
  size_t rows, columns;
  zyClassId classId;
  int complexity;
  bool sparse;
  // Expected answers.
  bool numeric, isDouble, hasPr;
  // GoogleTest finds this by argument lookup and prints the name instead of the bytes of the
  // struct.
  friend void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }
};

class ArrayAnswers : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ArrayAnswers, TellTheTruthAboutTheArray) {
  const ArrayCase& c = GetParam();
  qfhost::ArrayPtr array(zyCreateNumericMatrix(c.rows, c.columns, c.classId, c.complexity));
  // The flag is set on a finished array and leaves the other answers alone: DoubleSparse still
  // expects a numeric double array with a data pointer.
  zySetSparse(array.get(), c.sparse);

  EXPECT_EQ(zyGetM(array.get()), c.rows);
  EXPECT_EQ(zyGetN(array.get()), c.columns);
  EXPECT_EQ(zyGetNumberOfElements(array.get()), c.rows * c.columns);
  EXPECT_EQ(zyIsEmpty(array.get()), c.rows * c.columns == 0);
  EXPECT_EQ(zyIsComplex(array.get()), c.complexity == ZY_COMPLEX);
  EXPECT_EQ(zyIsSparse(array.get()), c.sparse);
  EXPECT_EQ(zyIsNumeric(array.get()), c.numeric);
  EXPECT_EQ(zyIsDouble(array.get()), c.isDouble);
  EXPECT_EQ(zyGetClassId(array.get()), c.classId);
  EXPECT_EQ(zyGetPr(array.get()) != nullptr, c.hasPr);
  // Being complex is not enough: Uint8Complex reports itself complex, yet has neither pointer, as
  // its elements are not doubles.
  EXPECT_EQ(zyGetPi(array.get()) != nullptr, c.hasPr && c.complexity == ZY_COMPLEX);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, ArrayAnswers,
    ::testing::Values(
        ArrayCase{"DoubleScalar", 1, 1, ZY_DOUBLE_CLASS, ZY_REAL, false, true, true, true},
        ArrayCase{"DoubleMatrix", 2, 3, ZY_DOUBLE_CLASS, ZY_REAL, false, true, true, true},
        ArrayCase{"DoubleComplex", 1, 2, ZY_DOUBLE_CLASS, ZY_COMPLEX, false, true, true, true},
        ArrayCase{"DoubleSparse", 3, 1, ZY_DOUBLE_CLASS, ZY_REAL, true, true, true, true},
        // An empty double array has no first element to point at.
        ArrayCase{"DoubleEmpty", 0, 0, ZY_DOUBLE_CLASS, ZY_REAL, false, true, true, false},
        ArrayCase{"DoubleNoColumns", 2, 0, ZY_DOUBLE_CLASS, ZY_REAL, false, true, true, false},
        // Other classes keep no doubles, so there is no double pointer into them.
        ArrayCase{"Single", 1, 1, ZY_SINGLE_CLASS, ZY_REAL, false, true, false, false},
        ArrayCase{"Int32", 2, 2, ZY_INT32_CLASS, ZY_REAL, false, true, false, false},
        ArrayCase{"Uint8Complex", 1, 1, ZY_UINT8_CLASS, ZY_COMPLEX, false, true, false, false},
        ArrayCase{"Logical", 1, 1, ZY_LOGICAL_CLASS, ZY_REAL, false, false, false, false},
        ArrayCase{"Char", 1, 5, ZY_CHAR_CLASS, ZY_REAL, false, false, false, false}),
    [](const auto& param) { return param.param.name; });

// In column order the element at row r, column c of the 2 x 3 array is at 2c + r, so row 0, column
// 2 is index 4, the value 5. The complex array keeps its 8 real and 8 imaginary parts behind
// separate pointers.
TEST(HostArray, KeepsValuesInColumnOrderAndStartsZeroed) {
  const double values[] = {1, 2, 3, 4, 5, 6};  // 2 x 3, column order
  qfhost::ArrayPtr array = qfhost::makeDoubleArray(2, 3, values);
  const double* pr = zyGetPr(array.get());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pr[i], values[i]);

  qfhost::ArrayPtr fresh(zyCreateNumericMatrix(4, 2, ZY_DOUBLE_CLASS, ZY_COMPLEX));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(zyGetPr(fresh.get())[i], 0.0);
    EXPECT_EQ(zyGetPi(fresh.get())[i], 0.0);
  }
  // The temporary array lives until the comparison is done, so the pointer into it is still valid
  // when read.
  EXPECT_EQ(zyGetPr(qfhost::makeScalar(-2.5).get())[0], -2.5);
}

TEST(HostArray, RefusesASizeThatOverflows) {
  // With a 64-bit size_t this is 2^63. Times 2 it wraps to 0, as it does times the 8 bytes of a
  // double or times 4, so an unchecked product would pass for an empty request.
  const size_t huge = std::numeric_limits<size_t>::max() / 2 + 1;
  EXPECT_THROW(zyCreateNumericMatrix(huge, 2, ZY_DOUBLE_CLASS, ZY_REAL), std::bad_alloc);
  // Elements that fit, bytes that do not.
  EXPECT_THROW(zyCreateNumericMatrix(huge, 1, ZY_DOUBLE_CLASS, ZY_REAL), std::bad_alloc);
  qfhost::CallScope scope;
  EXPECT_THROW(zyCalloc(huge, 4), std::bad_alloc);
}

TEST(HostArray, TestsInfinityAndNaNByValue) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The edge rows are finite values near the limits, 1e308 and the smallest denormal, and NaN with
  // its sign flipped, which is still NaN.
  struct {
    double value;
    bool isInf, isNaN;
  } cases[] = {{0.0, false, false},   {-0.0, false, false},
               {1e308, false, false}, {inf, true, false},
               {-inf, true, false},   {nan, false, true},
               {-nan, false, true},   {std::numeric_limits<double>::denorm_min(), false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(zyIsInf(c.value), c.isInf) << c.value;
    EXPECT_EQ(zyIsNaN(c.value), c.isNaN) << c.value;
  }
}

// The text must arrive unchanged: the leading blank stays, no full stop is added and 1000
// characters are not cut to a buffer's length. A null text raises the same exception type.
TEST(HostArray, ErrorRaisingHandsTheTextToTheCallBoundary) {
  const std::string longText(1000, 'x');
  for (const std::string& text : {std::string("Invalid flag encountered in tavrodyn"),
                                  std::string(" leading blank, no full stop"), longText}) {
    try {
      vekErrMsgTxt(text.c_str());
      FAIL() << "vekErrMsgTxt returned";
    } catch (const qfhost::RaisedError& raised) {
      EXPECT_EQ(raised.what(), text);
    }
  }
  EXPECT_THROW(vekErrMsgTxt(nullptr), qfhost::RaisedError);
}

}  // namespace
