// Finds the preamble in the matched filter's output by a differential correlation, which a
// carrier offset does not weaken: each output times the conjugate of the one a symbol
// before, d[n] = y[n] y*[n - N], is correlated with the same products of the preamble,
//   C[n] = sum over k = 1 .. L-1 of d[n - (L-1-k) N] conj(q_k),   q_k = p_k conj(p_(k-1)),
// and the metric |C[n]| / sqrt((L-1) sum |d|^2) (from 0 to 1, whatever the gain; below
// 1 / sqrt(L-1) or so for noise alone, and small for a window that holds only a part of a
// preamble, whatever that part's power) is compared with the threshold. A carrier offset of f
// cycles a sample turns C by 2 pi f N and leaves its size; its angle is the coarse estimate of f
// (for |f| below 1 / (2N)). The peak is the instant of the preamble's last symbol, to the nearest
// sample.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qfsync {

struct Detection {
  uint64_t peak = 0;     // the output where the metric peaked: the last preamble symbol
  double offset = 0.0;   // from the metric's neighbours, the peak's fraction of a sample
  double metric = 0.0;   // at the peak
  double carrier = 0.0;  // coarse carrier offset, cycles a sample
};

class PreambleDetector {
 public:
  // For the preamble `known` (unit power or any scale) at `samplesPerSymbol`; the threshold
  // on the metric, from 0 to 1. Throws std::invalid_argument for fewer than 2 symbols or a
  // threshold outside (0, 1).
  PreambleDetector(std::span<const std::complex<double>> known, int samplesPerSymbol,
                   double threshold);

  // Takes the next matched-filter outputs (output number next() first) and gives the first
  // preamble found, if any; the outputs after its peak that were taken are kept for
  // restart. After a detection, call restart (from the peak's next output, or later) before
  // pushing again.
  std::optional<Detection> push(std::span<const std::complex<double>> outputs);
  // Forgets what was seen and looks again from output `from`, finding no peak before
  // `detectFrom`: the outputs before `from` are not correlated with those after.
  void restart(uint64_t from, uint64_t detectFrom);
  // The number of the next output push expects.
  uint64_t next() const { return next_; }
  // Whether a peak above the threshold is being followed, to be given once the metric falls.
  bool following() const { return candidate_.has_value(); }

 private:
  // The products d of the outputs of one residue modulo N (those a correlation spans
  // together), the last L - 1 of them, each written twice (at i and i + L - 1) so that the
  // window from the oldest is contiguous, real and imaginary parts apart for the dot product.
  struct Residue {
    std::vector<double> re;
    std::vector<double> im;
    size_t head = 0;                      // where the next product goes: the oldest's place
    size_t count = 0;                     // products taken since the restart
    double energy = 0.0;                  // sum of |d|^2 over the window
    std::complex<double> last{0.0, 0.0};  // the residue's last output
    bool started = false;                 // whether it has one
  };

  // The metric of the window of `residue`, full, and its correlation.
  double metricOf(const Residue& residue, std::complex<double>& correlation) const;

  std::vector<double> productsRe_;  // conj(q_k), k = 1 .. L-1, oldest first
  std::vector<double> productsIm_;
  size_t samplesPerSymbol_;
  double threshold_;
  std::vector<Residue> residues_;
  uint64_t next_ = 0;
  uint64_t detectFrom_ = 0;
  // A peak being followed: the metric rose above the threshold and may rise further.
  std::optional<Detection> candidate_;
  double before_ = 0.0;  // the metric one output before the candidate's peak
  double after_ = 0.0;   // and one after
  double last_ = 0.0;    // the metric of the previous output
};

}  // namespace qfsync
