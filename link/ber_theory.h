// The bit-error rate that theory gives a link over additive white Gaussian noise, with the
// receiver deciding for the nearest point (for DPSK: the nearest phase step between two
// received symbols). Every function takes the points' labels, so any bit ordering is
// covered; the values are exact except for the union bound.
//
// Up to 64 points (levels on an axis) the rates are summed over every pair of points and
// each step's tail integrated adaptively. Past that, where those would take minutes a point,
// forms that scale give each point within a second at 65536 points: the coherent tail in
// closed form (Owen's T function), the differential tail as an integral with no narrow
// part, and the pairs grouped by their distance (labelDistances). Their rates are within
// 1e-9 of the exact ones, relative.
//
// Signal-to-noise ratios are plain ratios (not dB): esN0 is the symbol energy over the
// noise density, ebN0 that over the bits a symbol carries. Under flat fading they are the
// means over the fading, which each function takes as a law (fading_theory.h); the default is
// none, white Gaussian noise alone.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "link/fading_theory.h"

namespace qflink {

// Q(x): the probability that a standard Gaussian exceeds x.
double gaussianTail(double x);
// E[Q(x sqrt(g))] over the fading's power gain g: (1/pi) times the integral over (0, pi/2) of
// M(x^2 / (2 sin^2 t)); Q(x) itself without fading.
double fadedGaussianTail(double x, const FadingLaw& law);

// The expected bit errors of one symbol on one axis of L = labels.size() equally spaced
// levels, sent with equal probability, with the spacing `spacingOverSigma` standard
// deviations of the noise on that axis; labels[i] is the label of level i (in order along
// the axis). For Gray labels, the sum over the axes of a grid divided by the bits is the
// closed form of Cho and Yoon (IEEE Trans. Commun., 2002).
double axisBitErrors(std::span<const uint64_t> labels, double spacingOverSigma,
                     const FadingLaw& law = {});

// The bit-error rate of a rectangular grid of columnLabels.size() by rowLabels.size()
// equally spaced points (one row: a line, as M-PAM), each point's label the column's label
// over the row's, sent with equal probability.
double gridBitErrorRate(std::span<const uint64_t> columnLabels, std::span<const uint64_t> rowLabels,
                        double ebN0, const FadingLaw& law = {});

// The probabilities that a point of M-PSK is decided as the one `j` steps round the circle
// from it (entry j, 0 to M - 1), at the symbol energy over the noise density `esN0`; the
// phase density integrated in Pawula's form, exact.
std::vector<double> coherentPhaseSteps(int32_t m, double esN0, const FadingLaw& law = {});

// The same for differential detection: the phase difference between two received symbols,
// each with its own noise, decided as the step j of M (Pawula, Rice and Roberts, 1982), exact;
// under fading, the gain the same over the two symbols.
std::vector<double> differentialPhaseSteps(int32_t m, double esN0, const FadingLaw& law = {});

// The bit-error rate of M points round a circle (labels[i] the label of the i-th point or
// step) from the probabilities of each step, as the two functions above give them.
double ringBitErrorRate(std::span<const uint64_t> labels, std::span<const double> stepProbability,
                        int32_t bits);

// The union bound of the bit-error rate of any set of points sent with equal probability,
// each with its label: the sum over all pairs of the bits they differ in times the chance
// that the noise carries one nearer to the other. An upper bound, close to the true rate
// when errors are rare.
double unionBoundBitErrorRate(std::span<const std::complex<double>> points,
                              std::span<const uint64_t> labels, int32_t bits, double ebN0,
                              const FadingLaw& law = {});

}  // namespace qflink
