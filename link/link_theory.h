// The theory of one model's link: its bit-error rate at any Eb/N0 from the closed form of
// its scheme's row, over the points and labels that the block's table and bit labels give.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dialog_param_rows.h"
#include "link/fading_theory.h"
#include "quarnelflux/scheme_traits.h"

namespace qflink {

struct TheoryValue {
  double ber = 0;      // NaN when there is none (a union bound over too many points)
  bool bound = false;  // an upper bound rather than the exact rate
};

class LinkTheory {
 public:
  // For the model of `params`: `labels[i]` is the label of table index i, `bits` its
  // length, for every index that a symbol can select; `points` the points those indices
  // send (for DPSK, unused).
  LinkTheory(const qfengine::DialogParams& params, std::vector<std::complex<double>> points,
             std::vector<uint64_t> labels, int32_t bits);

  // At the (mean) Eb/N0 in dB; under flat fading with the receiver knowing the gain, or for
  // DPSK with the gain still over two symbols and unknown.
  TheoryValue at(double ebN0Db, const FadingLaw& law = {}) const;
  bool bound() const { return form_ == ErrorRateForm::unionBound; }

 private:
  bool fitsGrid(double phaseOffset, bool turned);

  ErrorRateForm form_;
  std::vector<std::complex<double>> points_;
  std::vector<uint64_t> labels_;
  int32_t bits_;
  std::vector<uint64_t> columnLabels_;  // grid: the labels along each axis
  std::vector<uint64_t> rowLabels_;
};

}  // namespace qflink
