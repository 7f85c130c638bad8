// The natural logarithm in a fixed sequence of IEEE double operations, so that it gives the
// same bits everywhere: the C library's log may pick another code path on another CPU, and
// the noise must not change with the machine it is drawn on.
#pragma once

#include <bit>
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

}  // namespace qfchannel
