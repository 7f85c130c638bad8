// The natural logarithm, exponential, sine and cosine in a fixed sequence of IEEE double
// operations, so that they give the same bits everywhere: the C library's may pick another code
// path on another CPU or library, and the noise must not change with the machine it is drawn on.
#pragma once

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

namespace qfchannel {

// ln x for a finite normal x > 0, within a few units in the last place.
inline double exactLog(double x) {
  // x = m 2^e, 0.5 <= m < 1, from the bits (a normal x): exact, and no library call.
  const auto bits = std::bit_cast<uint64_t>(x);
  int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1022;
  double m = std::bit_cast<double>((bits & 0x800fffffffffffffULL) | 0x3fe0000000000000ULL);
  constexpr double SQRT_HALF = 0.70710678118654752440;
  if (m < SQRT_HALF) {
    m += m;
    --exponent;
  }
  // ln m = 2 atanh(f), f = (m - 1) / (m + 1), |f| <= 0.172: the odd series to f^23.
  const double f = (m - 1.0) / (m + 1.0);
  const double f2 = f * f;
  constexpr double ODD_RECIPROCALS[] = {1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,
                                        1.0 / 9.0,  1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0,
                                        1.0 / 17.0, 1.0 / 19.0, 1.0 / 21.0, 1.0 / 23.0};
  double series = 0.0;
  for (int n = 11; n >= 0; --n) series = ODD_RECIPROCALS[n] + f2 * series;
  constexpr double LN2_HIGH = 6.93147180369123816490e-01;  // ln 2 in its upper 32 bits
  constexpr double LN2_LOW = 1.90821492927058770002e-10;
  const double e = exponent;
  return e * LN2_HIGH + (2.0 * f * series + e * LN2_LOW);
}

// e^x for a finite x, within a few units in the last place; 0 below about -745, and
// infinity above about 709.
inline double exactExp(double x) {
  constexpr double INVERSE_LN2 = 1.4426950408889634;
  constexpr double LN2_HIGH = 6.93147180369123816490e-01;
  constexpr double LN2_LOW = 1.90821492927058770002e-10;
  if (x < -746.0) return 0.0;
  if (x > 710.0) return INFINITY;
  // x = n ln 2 + r with |r| <= ln 2 / 2: e^x = 2^n e^r, e^r by its series to r^13.
  const double n = std::floor(x * INVERSE_LN2 + 0.5);
  const double r = (x - n * LN2_HIGH) - n * LN2_LOW;
  constexpr double INVERSE_FACTORIALS[] = {
      1.0,
      1.0,
      1.0 / 2.0,
      1.0 / 6.0,
      1.0 / 24.0,
      1.0 / 120.0,
      1.0 / 720.0,
      1.0 / 5040.0,
      1.0 / 40320.0,
      1.0 / 362880.0,
      1.0 / 3628800.0,
      1.0 / 39916800.0,
      1.0 / 479001600.0,
      1.0 / 6227020800.0,
  };
  double series = 0.0;
  for (int i = 13; i >= 0; --i) series = INVERSE_FACTORIALS[i] + r * series;
  return std::ldexp(series, static_cast<int>(n));
}

struct SinCos {
  double sin;
  double cos;
};

// An angle in turns brought into [-1/2, 1/2).
inline double wrappedTurns(double turns) {
  return turns - std::floor(turns + 0.5);
}

// sin and cos of a small angle `radians` (|radians| <= 0.1) by their series to the 9th and 8th
// powers, exact to the last place there: a step of a random phase, cheaper than the reduction
// of exactSinCosTurns.
inline SinCos smallAngleSinCos(double radians) {
  const double a2 = radians * radians;
  const double s =
      radians *
      (1.0 + a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0)))));
  const double c =
      1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0))));
  return {s, c};
}

// sin and cos of 2 pi `turns` for a finite `turns` of magnitude below 2^52, within a few units
// in the last place. An angle in turns is reduced exactly: the channel's phases are kept in
// turns so that a long run loses no precision to a multiple of pi.
inline SinCos exactSinCosTurns(double turns) {
  // turns = q / 4 + r with |r| <= 1/8: the quadrant q and an angle of at most pi/4.
  const double quarter = std::floor(turns * 4.0 + 0.5);
  const double a = (turns - quarter * 0.25) * 6.28318530717958647693;
  const double a2 = a * a;
  // The Taylor series to a^15 and a^16: the next terms are below 5e-17 at pi/4.
  constexpr double SIN_TERMS[] = {1.0,
                                  -1.0 / 6.0,
                                  1.0 / 120.0,
                                  -1.0 / 5040.0,
                                  1.0 / 362880.0,
                                  -1.0 / 39916800.0,
                                  1.0 / 6227020800.0,
                                  -1.0 / 1307674368000.0};
  constexpr double COS_TERMS[] = {1.0,
                                  -1.0 / 2.0,
                                  1.0 / 24.0,
                                  -1.0 / 720.0,
                                  1.0 / 40320.0,
                                  -1.0 / 3628800.0,
                                  1.0 / 479001600.0,
                                  -1.0 / 87178291200.0,
                                  1.0 / 20922789888000.0};
  double s = 0.0;
  for (int i = 7; i >= 0; --i) s = SIN_TERMS[i] + a2 * s;
  s *= a;
  double c = 0.0;
  for (int i = 8; i >= 0; --i) c = COS_TERMS[i] + a2 * c;
  switch (static_cast<int64_t>(quarter) & 3) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

// a b with the four products and two sums of the schoolbook form, in that order: the
// library's operator* may take another path for infinities and NaNs, and is slower.
inline std::complex<double> product(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

}  // namespace qfchannel
