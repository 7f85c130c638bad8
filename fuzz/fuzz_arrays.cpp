/*
 * Turns fuzzer bytes into host arrays. readArray takes two bytes for the shape, one for the class
 * and one for flags, then calls readValue for each element and storeElement to convert it to the
 * class. That byte order is the input format, so moving or adding a read changes what saved inputs
 * mean. Once the bytes run out, tag 0 makes each further element -32 before conversion.
 */
#include "fuzz/fuzz_arrays.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace qffuzz {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Where conversions, counts and comparisons change behaviour.
constexpr std::array<double, 48> EDGE_VALUES = {
    0.0,
    -0.0,
    0.5,
    -0.5,
    1.5,
    2.5,
    3.999,
    0.999999,
    1.000001,
    1e-310,
    DBL_MIN,
    DBL_MAX,
    -DBL_MAX,
    INF,
    -INF,
    NaN,
    -NaN,
    2147483647.0,
    2147483648.0,
    -2147483648.0,
    -2147483649.0,
    2147483647.5,
    -2147483648.5,
    4294967295.0,
    4294967296.0,
    9007199254740993.0,
    1e300,
    -1e300,
    16777216.0,
    16777217.0,
    33554432.0,
    65536.0,
    65537.0,
    1024.0,
    2048.0,
    4096.0,
    1e-300,
    3.141592653589793,
    6.283185307179586,
    -6.283185307179586,
    5200229.0,
    9223372036854775808.0,
    -9223372036854775808.0,
    1e20,
    -1e20,
    1073741824.0,
    46341.0,
    128.0,
};

// 46340 squared still fits an int32 and 46341 squared does not; (1 << 24) + 1 is the first
// positive integer a float cannot hold.
constexpr std::array<int32_t, 14> EDGE_INTS = {
    std::numeric_limits<int32_t>::max(),
    std::numeric_limits<int32_t>::min(),
    std::numeric_limits<int32_t>::max() - 1,
    std::numeric_limits<int32_t>::min() + 1,
    65535,
    65536,
    1 << 24,
    (1 << 24) + 1,
    46340,
    46341,
    1 << 30,
    -(1 << 30),
    1 << 16 | 1,
    1 << 28,
};

// Conversions that saturate instead of reaching undefined behaviour.
float toFloat(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (v > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (v < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

template <typename T>
T saturate(double v) {
  // NaN goes first because it fails both comparisons below and its cast is undefined. For uint8_t,
  // -1 gives 0, 300 gives 255 and 3.999 gives 3.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Bytes below 240 give 0 to 5, and 240 to 249 give 6, 14 and so on up to 78.
size_t readDimension(ByteReader& in) {
  const uint8_t b = in.u8();
  if (b < 240) return b % 6;
  switch (b) {
    case 250:
      return 64;
    case 251:
      return 1024;
    case 252:
      return MAX_ARRAY_ELEMENTS;
    case 253:
      return size_t{1} << 31;
    case 254:
      return size_t{1} << 32;
    case 255:
      return std::numeric_limits<size_t>::max() / 2;
    default:
      return static_cast<size_t>(b - 240) * 8 + 6;
  }
}

void storeElement(zyArray* array, size_t index, double value) {
  void* data = zyGetData(array);
  switch (zyGetClassId(array)) {
    case ZY_DOUBLE_CLASS:
      static_cast<double*>(data)[index] = value;
      return;
    case ZY_SINGLE_CLASS:
      static_cast<float*>(data)[index] = toFloat(value);
      return;
    case ZY_INT32_CLASS:
      static_cast<int32_t*>(data)[index] = saturate<int32_t>(value);
      return;
    case ZY_UINT8_CLASS:
      static_cast<uint8_t*>(data)[index] = saturate<uint8_t>(value);
      return;
    case ZY_LOGICAL_CLASS:
      // NaN compares unequal to zero, so it is stored as 1.
      static_cast<uint8_t*>(data)[index] = value != 0.0 ? 1 : 0;
      return;
    case ZY_CHAR_CLASS:
      static_cast<char16_t*>(data)[index] = saturate<char16_t>(value);
      return;
  }
}

}  // namespace

double readValue(ByteReader& in) {
  const uint8_t tag = in.u8();
  if (tag < 128) return static_cast<double>(tag) - 32.0;
  if (tag == 0xFF) return in.rawDouble();
  if (tag == 0xFE) return static_cast<double>(in.u8()) - 32.0 + 0.5;
  // Tags 128 to 253 run through the 48 entries more than twice, so 128 and 176 both give entry 0.
  return EDGE_VALUES[(tag - 128u) % EDGE_VALUES.size()];
}

int32_t readInt32(ByteReader& in) {
  const uint8_t tag = in.u8();
  if (tag < 128) return static_cast<int32_t>(tag) - 16;
  if (tag == 0xFF) return in.i32();
  // Unlike in readValue, 0xFE also lands in the table here: 126 % 14 gives entry 0.
  return EDGE_INTS[(tag - 128u) % EDGE_INTS.size()];
}

qfhost::ArrayPtr readArray(ByteReader& in) {
  size_t rows = readDimension(in);
  size_t columns = readDimension(in);
  // Dividing avoids the overflow that rows * columns could have. Rows 1024 and columns 5 exceed
  // the limit (5 > 4096 / 1024), so columns become 0 and the larger count survives.
  if (rows != 0 && columns > MAX_ARRAY_ELEMENTS / rows) {
    if (rows > columns) {
      columns = 0;
    } else {
      rows = 0;
    }
  }
  const uint8_t classByte = in.u8() % 8;
  const auto classId = classByte < 6 ? static_cast<zyClassId>(classByte) : ZY_DOUBLE_CLASS;
  const uint8_t flags = in.u8();
  const int complexity = (flags & 1) != 0 ? ZY_COMPLEX : ZY_REAL;
  qfhost::ArrayPtr array(zyCreateNumericMatrix(rows, columns, classId, complexity));
  zySetSparse(array.get(), (flags & 2) != 0);
  const size_t count = zyGetNumberOfElements(array.get());
  for (size_t i = 0; i < count; ++i) storeElement(array.get(), i, readValue(in));
  if (double* imag = zyGetPi(array.get())) {
    for (size_t i = 0; i < count; ++i) imag[i] = readValue(in);
  }
  return array;
}

// The count is not capped at MAX_ARRAY_ELEMENTS, so the caller has to bound it.
qfhost::ArrayPtr readColumn(ByteReader& in, size_t count) {
  qfhost::ArrayPtr array(zyCreateNumericMatrix(count, 1, ZY_DOUBLE_CLASS, ZY_REAL));
  double* data = zyGetPr(array.get());
  for (size_t i = 0; i < count; ++i) data[i] = readValue(in);
  return array;
}

}  // namespace qffuzz
