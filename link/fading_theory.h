// The bit-error rate under flat fading, the receiver knowing the channel's gain (coherent
// detection with perfect channel knowledge): the rate over white Gaussian noise averaged over
// the fading's power gain g = |h|^2 (unit mean). The averages are taken by the
// moment-generating function: every rate of ber_theory.h is an integral of e^{-s g} over an
// angle (Craig's form of Q, Pawula's of the phase), so averaging turns each e^{-s} into
// M(s) = E[e^{-s g}] under the same integral:
//   none      M(s) = e^{-s}
//   Rayleigh  M(s) = 1 / (1 + s)
//   Rician    M(s) = (1 + K) / (1 + K + s) e^{-K s / (1 + K + s)}
// ber_theory.h's functions take the law; these are the closed forms beside them.
#pragma once

#include "channel/channel_settings.h"

namespace qflink {

struct FadingLaw {
  qfchannel::FadingKind kind = qfchannel::FadingKind::none;
  double kFactor = 0.0;  // Rician K: the line of sight's power over the scattered power

  // M(s) = E[e^{-s g}] for s >= 0 (0 at infinity).
  double mgf(double s) const;
  bool fades() const { return kind != qfchannel::FadingKind::none; }
};

// BPSK (and Gray QPSK) under Rayleigh fading at the mean Eb/N0 `ebN0` (a ratio):
// (1 - sqrt(ebN0 / (1 + ebN0))) / 2.
double rayleighBpskBitErrorRate(double ebN0);

// DBPSK detected differentially, the gain still over two symbols and unknown to the
// receiver: M(Eb/N0) / 2, which is e^{-Eb/N0} / 2 without fading and 1 / (2 (1 + Eb/N0))
// under Rayleigh.
double dbpskBitErrorRate(double ebN0, const FadingLaw& law);

}  // namespace qflink
