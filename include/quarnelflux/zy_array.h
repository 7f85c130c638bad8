// The host array library: numeric matrices with real data in column order, optional
// imaginary data, a class and a sparse flag, and the extension library's error raising.
//
// The block reaches arrays only through the operations in the first section. The second
// section is the host's own construction and ownership API, used by the engine, qfmod and
// tests; the block never calls it.
#pragma once

#include <cstddef>

#define QF_HOST_API __attribute__((visibility("default")))

extern "C" {

typedef struct zyArray zyArray;

enum zyClassId {
  ZY_DOUBLE_CLASS = 0,
  ZY_SINGLE_CLASS = 1,
  ZY_INT32_CLASS = 2,
  ZY_UINT8_CLASS = 3,
  ZY_LOGICAL_CLASS = 4,
  ZY_CHAR_CLASS = 5,
};

enum zyComplexity { ZY_REAL = 0, ZY_COMPLEX = 1 };

// --- Operations the block relies on -------------------------------------------------------

// First real double of a double array. Null for an empty array and for every class other
// than double, whose data is not stored as doubles: a caller never reads past real data.
QF_HOST_API double* zyGetPr(const zyArray* array);
QF_HOST_API size_t zyGetNumberOfElements(const zyArray* array);
QF_HOST_API size_t zyGetM(const zyArray* array);
QF_HOST_API size_t zyGetN(const zyArray* array);
QF_HOST_API bool zyIsNumeric(const zyArray* array);  // double, single, int32, uint8
QF_HOST_API bool zyIsComplex(const zyArray* array);
QF_HOST_API bool zyIsEmpty(const zyArray* array);
QF_HOST_API bool zyIsSparse(const zyArray* array);
QF_HOST_API bool zyIsDouble(const zyArray* array);
QF_HOST_API bool zyIsInf(double value);
QF_HOST_API bool zyIsNaN(double value);

// Zero-filled memory owned by the current call scope (see host/call_scope.h); the block
// never frees it.
QF_HOST_API void* zyCalloc(size_t count, size_t elementSize);

// A new real (ZY_REAL) or complex double matrix owned by the current call scope.
QF_HOST_API zyArray* zyCreateDoubleMatrix(size_t rows, size_t columns, int complexity);

// Hands the text to the caller of the current call and abandons the call: it unwinds to
// the host's call boundary and never returns.
[[noreturn]] QF_HOST_API void vekErrMsgTxt(const char* text);

// --- Host-side construction (engine, qfmod, tests) ----------------------------------------

// A new zero-filled matrix of any class, owned by the caller until zyDestroyArray.
QF_HOST_API zyArray* zyCreateNumericMatrix(size_t rows, size_t columns, zyClassId classId,
                                           int complexity);
QF_HOST_API void zyDestroyArray(zyArray* array);
QF_HOST_API zyClassId zyGetClassId(const zyArray* array);
// Imaginary doubles of a complex double array, else null.
QF_HOST_API double* zyGetPi(const zyArray* array);
// Raw element storage of any class (elements of zyElementSize bytes), null when empty.
QF_HOST_API void* zyGetData(const zyArray* array);
QF_HOST_API size_t zyElementSize(zyClassId classId);
QF_HOST_API void zySetSparse(zyArray* array, bool sparse);

}  // extern "C"
