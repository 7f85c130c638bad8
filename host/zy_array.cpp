/*
 * Implements the array handle: real elements sit in a byte buffer sized by class, imaginary parts
 * in a separate vector of doubles. Ownership follows the creating call. An array from
 * zyCreateNumericMatrix belongs to the caller until zyDestroyArray, while zyCreateDoubleMatrix and
 * zyCalloc leave their memory with the current allocation scope.
 */
#include "quarnelflux/zy_array.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "host/allocation_scope.h"

struct zyArray {
  size_t rows = 0;
  size_t columns = 0;
  zyClassId classId = ZY_DOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
  std::vector<unsigned char> real;  // rows x columns elements of zyElementSize bytes
  std::vector<double> imag;         // complex double arrays only
};

namespace {

size_t checkedCount(size_t rows, size_t columns) {
  // Dividing avoids the overflow being tested for, and the zero check avoids dividing by zero.
  // With a 64-bit size_t, 2^33 x 2^31 would wrap to 0, but 2^33 exceeds SIZE_MAX / 2^31 = 2^33 -
  // 1, so it throws.
  if (columns != 0 && rows > SIZE_MAX / columns) throw std::bad_alloc();
  return rows * columns;
}

}  // namespace

extern "C" {

size_t zyElementSize(zyClassId classId) {
  switch (classId) {
    case ZY_DOUBLE_CLASS:
      return sizeof(double);
    case ZY_SINGLE_CLASS:
      return sizeof(float);
    case ZY_INT32_CLASS:
      return sizeof(int32_t);
    case ZY_CHAR_CLASS:
      return sizeof(char16_t);
    case ZY_UINT8_CLASS:
    case ZY_LOGICAL_CLASS:
      return 1;
  }
  return 1;
}

zyArray* zyCreateNumericMatrix(size_t rows, size_t columns, zyClassId classId, int complexity) {
  // Sizes are checked before anything is allocated, so a refused size leaks nothing.
  size_t count = checkedCount(rows, columns);
  // The byte size needs its own check because a count that fits can still overflow here; a 3 x 2
  // int32 matrix gives count 6 and 24 bytes.
  size_t bytes = checkedCount(count, zyElementSize(classId));
  auto array = std::make_unique<zyArray>();
  array->rows = rows;
  array->columns = columns;
  array->classId = classId;
  array->complex = complexity != ZY_REAL;
  array->real.assign(bytes, 0);
  // The complex mark is kept for other classes too, but they get no imaginary storage, so zyGetPi
  // returns null for them.
  if (array->complex && classId == ZY_DOUBLE_CLASS) array->imag.assign(count, 0.0);
  // Until this release the unique_ptr frees the array if either assign throws.
  return array.release();
}

void zyDestroyArray(zyArray* array) {
  delete array;
}

zyClassId zyGetClassId(const zyArray* array) {
  return array->classId;
}

double* zyGetPr(const zyArray* array) {
  // Null means either another class or no elements; zyGetData gives the buffer whatever the class.
  if (array->classId != ZY_DOUBLE_CLASS || array->real.empty()) return nullptr;
  return reinterpret_cast<double*>(const_cast<unsigned char*>(array->real.data()));
}

double* zyGetPi(const zyArray* array) {
  if (array->imag.empty()) return nullptr;
  return const_cast<double*>(array->imag.data());
}

void* zyGetData(const zyArray* array) {
  if (array->real.empty()) return nullptr;
  return const_cast<unsigned char*>(array->real.data());
}

size_t zyGetNumberOfElements(const zyArray* array) {
  // This cannot overflow, since creation checked the same product and nothing here changes the
  // dimensions later.
  return array->rows * array->columns;
}
size_t zyGetM(const zyArray* array) {
  return array->rows;
}
size_t zyGetN(const zyArray* array) {
  return array->columns;
}

bool zyIsNumeric(const zyArray* array) {
  switch (array->classId) {
    case ZY_DOUBLE_CLASS:
    case ZY_SINGLE_CLASS:
    case ZY_INT32_CLASS:
    case ZY_UINT8_CLASS:
      return true;
    case ZY_LOGICAL_CLASS:
    case ZY_CHAR_CLASS:
      return false;
  }
  return false;
}

bool zyIsComplex(const zyArray* array) {
  return array->complex;
}
bool zyIsEmpty(const zyArray* array) {
  return zyGetNumberOfElements(array) == 0;
}
bool zyIsSparse(const zyArray* array) {
  return array->sparse;
}
bool zyIsDouble(const zyArray* array) {
  return array->classId == ZY_DOUBLE_CLASS;
}
bool zyIsInf(double value) {
  return std::isinf(value);
}
bool zyIsNaN(double value) {
  return std::isnan(value);
}
void zySetSparse(zyArray* array, bool sparse) {
  // Only the mark changes; the elements stay in full storage.
  array->sparse = sparse;
}

void* zyCalloc(size_t count, size_t elementSize) {
  return qfhost::currentAllocations().allocateZeroed(checkedCount(count, elementSize));
}

zyArray* zyCreateDoubleMatrix(size_t rows, size_t columns, int complexity) {
  qfhost::ArrayPtr array(zyCreateNumericMatrix(rows, columns, ZY_DOUBLE_CLASS, complexity));
  // The handle is read before the move, which empties `array`. The caller only borrows it and must
  // not destroy it.
  zyArray* handle = array.get();
  qfhost::currentAllocations().adopt(std::move(array));
  return handle;
}

}  // extern "C"
