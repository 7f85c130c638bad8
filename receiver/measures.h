// What an engineer reads off the received symbols: the matched-filter outputs at the symbol
// instants, against the constellation they were drawn from.
//
// Against each symbol's ideal point s (the point decided for it, or the one known sent) with
// r the received value and e = r - s:
//   EVM rms  = sqrt(mean |e|^2) / R,  EVM peak = max |e| / R,
//     R the constellation's RMS (sqrt of the mean power of its points, equally likely);
//   MER      = 10 log10(sum |s|^2 / sum |e|^2) dB;
//   SNR      = |g|^2 mean |s|^2 / mean |r - g s|^2, g = sum r conj(s) / sum |s|^2: the symbols'
//              Es/N0 after the matched filter, the channel's complex gain g taken out.
// Against decided points the measures are decision-directed and read too well once errors
// are common (a symbol pushed past a boundary counts from the wrong point); against the
// sent symbols they are data-aided and exact at any level.
//
// The M2M4 estimator needs nothing but the values: with M2 = mean |r|^2, M4 = mean |r|^4,
// a constellation of kurtosis ka = E|s|^4 / (E|s|^2)^2 (1 for PSK) and complex Gaussian noise
// (kurtosis 2), M4 = (ka - 2) S^2 + 2 M2^2, so S = sqrt((2 M2^2 - M4) / (2 - ka)), N = M2 - S.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace qfreceiver {

struct SymbolMeasures {
  size_t symbols = 0;
  double evmRms = 0.0;   // a fraction of the constellation's RMS
  double evmPeak = 0.0;  // likewise
  double merDb = 0.0;
  double snrDb = 0.0;
  std::complex<double> gain = 1.0;  // g, the complex gain the SNR is taken after
};

// 100 fraction, and 20 log10(fraction): the forms EVM is given in.
inline double percent(double fraction) {
  return 100.0 * fraction;
}
double evmDb(double fraction);

// sqrt(mean |p|^2) over the points, equally likely.
double constellationRms(std::span<const std::complex<double>> points);
// E|p|^4 / (E|p|^2)^2 over the points: 1 for PSK, 1.32 for 16-QAM, 1.381 for 64-QAM.
double constellationKurtosis(std::span<const std::complex<double>> points);

// The nearest of `points` to each received value (ties to the first).
std::vector<std::complex<double>> nearestPoints(std::span<const std::complex<double>> received,
                                                std::span<const std::complex<double>> points);

// The measures of `received` against the ideal point of each symbol (ideal.size() ==
// received.size()), with R = `constellationRms`. Throws std::invalid_argument on no symbols,
// sizes that differ or an R that is not positive. A perfect match gives EVM 0 and MER and SNR
// of +infinity.
SymbolMeasures measureSymbols(std::span<const std::complex<double>> received,
                              std::span<const std::complex<double>> ideal, double constellationRms);

struct MomentsEstimate {
  double signal = 0.0;  // S, the power of the symbols' part
  double noise = 0.0;   // N
  double snrDb = 0.0;   // 10 log10(S / N); -infinity when the moments leave no signal
};

// The same measures over a stream taken in pieces: the sums they are made of, so that memory
// stays flat however many symbols pass. The SNR's residual is taken from the sums,
// sum |r|^2 - |sum r conj(s)|^2 / sum |s|^2, which is sum |r - g s|^2.
class SymbolMeasureSums {
 public:
  // Adds the symbols and their ideal points (the same count; std::invalid_argument else).
  void add(std::span<const std::complex<double>> received,
           std::span<const std::complex<double>> ideal);
  size_t symbols() const { return symbols_; }
  // As measureSymbols gives them over everything added; throws as it does.
  SymbolMeasures measures(double constellationRms) const;
  // M2M4 over everything added, as m2m4 gives it.
  MomentsEstimate moments(double kurtosis) const;

 private:
  size_t symbols_ = 0;
  double errorPower_ = 0.0;
  double peak_ = 0.0;
  double idealPower_ = 0.0;
  double receivedPower_ = 0.0;
  double receivedFourth_ = 0.0;
  std::complex<double> correlation_ = 0.0;
};

// M2M4 over the received values, for a constellation of kurtosis `kurtosis` (< 2). Throws
// std::invalid_argument on no values or a kurtosis of 2 or more.
MomentsEstimate m2m4(std::span<const std::complex<double>> received, double kurtosis = 1.0);

}  // namespace qfreceiver
