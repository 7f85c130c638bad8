/*
 * Computes error, gain and noise figures from received complex symbols. Symbols and their ideal
 * points, which nearestPoints can supply, are accumulated as running sums, and ratios and decibels
 * are formed only when a result is asked for. The one-shot measurement runs through the same
 * accumulator as the streaming one, and both moment estimates end in one shared helper.
 */
#include "receiver/measures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace qfreceiver {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

double powerDb(double ratio) {
  return 10.0 * std::log10(ratio);
}

// M2M4 from the sums of |r|^2 and |r|^4 over n values.
MomentsEstimate momentsEstimate(double sumSquares, double sumFourth, double n, double kurtosis) {
  // Negated so that a NaN kurtosis is refused as well.
  if (!(kurtosis < 2.0)) {
    throw std::invalid_argument("M2M4: a constellation's kurtosis of 2 or more leaves no estimate");
  }
  const double m2 = sumSquares / n;
  const double m4 = sumFourth / n;
  MomentsEstimate estimate;
  // With kurtosis 1, m2 = 5 and m4 = 34 give sqrt(50 - 34) = 4 for the signal and 5 - 4 = 1 for
  // the noise, about 6 dB. Moments of a finite sample can make the difference negative, so it is
  // clamped before the root.
  estimate.signal = std::sqrt(std::max(0.0, (2.0 * m2 * m2 - m4) / (2.0 - kurtosis)));
  estimate.noise = std::max(0.0, m2 - estimate.signal);
  estimate.snrDb = estimate.noise > 0.0 ? powerDb(estimate.signal / estimate.noise) : INF;
  return estimate;
}

}  // namespace

double evmDb(double fraction) {
  // The factor is 20 because the fraction is an amplitude ratio: 0.1 gives -20 dB, and 0 gives
  // -infinity.
  return 20.0 * std::log10(fraction);
}

double constellationRms(std::span<const std::complex<double>> points) {
  // SymbolMeasureSums::measures refuses this 0 as a scale.
  if (points.empty()) return 0.0;
  double power = 0.0;
  for (const std::complex<double>& p : points) power += std::norm(p);
  return std::sqrt(power / static_cast<double>(points.size()));
}

double constellationKurtosis(std::span<const std::complex<double>> points) {
  double second = 0.0;
  double fourth = 0.0;
  for (const std::complex<double>& p : points) {
    second += std::norm(p);
    fourth += std::norm(p) * std::norm(p);
  }
  // The means' divisors reduce to one factor of the count: powers 1 and 3 give 10 * 2 / 16 = 1.25.
  return fourth * static_cast<double>(points.size()) / (second * second);
}

std::vector<std::complex<double>> nearestPoints(std::span<const std::complex<double>> received,
                                                std::span<const std::complex<double>> points) {
  if (points.empty()) throw std::invalid_argument("measures: the constellation has no points");
  std::vector<std::complex<double>> nearest(received.size());
  for (size_t n = 0; n < received.size(); ++n) {
    double best = INF;
    for (const std::complex<double>& p : points) {
      const double d = std::norm(received[n] - p);
      // A NaN distance never passes this test, so a NaN symbol keeps the initial zero.
      if (d < best) {
        best = d;
        nearest[n] = p;
      }
    }
  }
  return nearest;
}

SymbolMeasures measureSymbols(std::span<const std::complex<double>> received,
                              std::span<const std::complex<double>> ideal, double rms) {
  if (received.empty()) throw std::invalid_argument("measures: no symbols to measure");
  SymbolMeasureSums sums;
  sums.add(received, ideal);
  return sums.measures(rms);
}

MomentsEstimate m2m4(std::span<const std::complex<double>> received, double kurtosis) {
  if (received.empty()) throw std::invalid_argument("M2M4: no symbols to measure");
  double m2 = 0.0;
  double m4 = 0.0;
  for (const std::complex<double>& r : received) {
    const double p = std::norm(r);
    m2 += p;
    m4 += p * p;
  }
  return momentsEstimate(m2, m4, static_cast<double>(received.size()), kurtosis);
}

void SymbolMeasureSums::add(std::span<const std::complex<double>> received,
                            std::span<const std::complex<double>> ideal) {
  // Checked before any sum changes, so a throw leaves the earlier total intact.
  if (ideal.size() != received.size()) {
    throw std::invalid_argument("measures: " + std::to_string(received.size()) +
                                " symbols received but " + std::to_string(ideal.size()) +
                                " to compare them with");
  }
  for (size_t i = 0; i < received.size(); ++i) {
    const double e = std::norm(received[i] - ideal[i]);
    errorPower_ += e;
    // Kept as a squared error; measures() takes the root.
    peak_ = std::max(peak_, e);
    idealPower_ += std::norm(ideal[i]);
    correlation_ += received[i] * std::conj(ideal[i]);
    const double p = std::norm(received[i]);
    receivedPower_ += p;
    receivedFourth_ += p * p;
  }
  symbols_ += received.size();
}

SymbolMeasures SymbolMeasureSums::measures(double rms) const {
  if (symbols_ == 0) throw std::invalid_argument("measures: no symbols to measure");
  if (!(rms > 0.0 && std::isfinite(rms))) {
    throw std::invalid_argument("measures: the constellation's RMS is not a positive number");
  }
  const auto n = static_cast<double>(symbols_);
  SymbolMeasures m;
  m.symbols = symbols_;
  m.evmRms = std::sqrt(errorPower_ / n) / rms;
  m.evmPeak = std::sqrt(peak_) / rms;
  m.merDb = errorPower_ > 0.0 ? powerDb(idealPower_ / errorPower_) : INF;
  // With all ideal points at zero the gain's division has no meaning, so it stops here.
  if (idealPower_ == 0.0) {
    m.gain = 0.0;
    m.snrDb = -INF;
    return m;
  }
  m.gain = correlation_ / idealPower_;
  const double signal = std::norm(m.gain) * idealPower_;
  // Rounding could leave a tiny residue on a perfect match, hence the exact zero, or push the
  // difference below zero, hence the clamp. Symbols received at twice their ideal ±1 give 8 - 16 /
  // 2 = 0: infinite SNR, though MER is 0 dB.
  const double residual =
      errorPower_ > 0.0 ? std::max(0.0, receivedPower_ - std::norm(correlation_) / idealPower_)
                        : 0.0;
  m.snrDb = residual > 0.0 ? powerDb(signal / residual) : INF;
  return m;
}

MomentsEstimate SymbolMeasureSums::moments(double kurtosis) const {
  if (symbols_ == 0) throw std::invalid_argument("M2M4: no symbols to measure");
  // Needs only the received sums, so the ideal points have no effect here.
  return momentsEstimate(receivedPower_, receivedFourth_, static_cast<double>(symbols_), kurtosis);
}

}  // namespace qfreceiver
