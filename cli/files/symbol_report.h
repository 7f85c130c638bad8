// What qfmod demodulate --report prints after a run: the received symbols' measures against
// the points decided for them (decision-directed), one line a measure on standard error, the
// sums taken as the symbols pass so that memory stays flat.
#pragma once

#include <complex>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "receiver/measures.h"

namespace qfcli {

class SymbolReport {
 public:
  // `points`: the constellation the symbols are decided among (its RMS is EVM's reference,
  // its kurtosis M2M4's).
  explicit SymbolReport(std::vector<std::complex<double>> points);

  void add(std::span<const std::complex<double>> symbols);
  // The lines: "symbols N", "EVM rms 9.98 %", "EVM rms -20.0 dB", "EVM peak ...", "MER 20.0 dB",
  // "SNR 20.0 dB", "SNR M2M4 20.0 dB", "gain G at P rad"; only "symbols 0" when none came.
  std::vector<std::string> lines() const;

 private:
  std::vector<std::complex<double>> points_;
  double rms_;
  double kurtosis_;
  qfreceiver::SymbolMeasureSums sums_;
};

}  // namespace qfcli
