/*
 * Measures received symbols against a constellation and words the results as report lines. The
 * constructor works out the constellation's RMS and kurtosis once; add pairs a batch with its
 * nearest points and folds both into running sums; lines reads the sums without changing them, so
 * it may be called after any number of batches.
 */
#include "cli/files/symbol_report.h"

#include <cmath>
#include <cstdarg>

namespace qfcli {
namespace {

std::string line(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

// The later initializers read points_, not the moved-from parameter, so points_ must stay declared
// ahead of rms_ and kurtosis_.
SymbolReport::SymbolReport(std::vector<std::complex<double>> points)
    : points_(std::move(points)),
      rms_(qfreceiver::constellationRms(points_)),
      kurtosis_(qfreceiver::constellationKurtosis(points_)) {}

void SymbolReport::add(std::span<const std::complex<double>> symbols) {
  sums_.add(symbols, qfreceiver::nearestPoints(symbols, points_));
}

std::vector<std::string> SymbolReport::lines() const {
  std::vector<std::string> out{line("symbols %zu", sums_.symbols())};
  // Written as a negation so that a NaN RMS stops here too.
  if (sums_.symbols() == 0 || !(rms_ > 0.0)) return out;
  const qfreceiver::SymbolMeasures m = sums_.measures(rms_);
  out.push_back(line("EVM rms %.3g %%", qfreceiver::percent(m.evmRms)));
  out.push_back(line("EVM rms %.1f dB", qfreceiver::evmDb(m.evmRms)));
  out.push_back(line("EVM peak %.3g %%", qfreceiver::percent(m.evmPeak)));
  out.push_back(line("MER %.1f dB", m.merDb));
  out.push_back(line("SNR %.1f dB", m.snrDb));
  // A kurtosis of 2 or more (a constellation as peaky as the noise) leaves M2M4 no estimate.
  if (kurtosis_ < 2.0) out.push_back(line("SNR M2M4 %.1f dB", sums_.moments(kurtosis_).snrDb));
  out.push_back(line("gain %.4g at %.4g rad", std::abs(m.gain), std::arg(m.gain)));
  return out;
}

}  // namespace qfcli
