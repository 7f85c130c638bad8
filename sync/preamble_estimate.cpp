#include "sync/preamble_estimate.h"
#include "quarnelflux/angles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qfsync {
namespace {

// The largest of f over [low, high] by golden section, f near-unimodal there.
template <typename F>
double goldenMaximum(F f, double low, double high, int steps) {
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = high - ratio * (high - low);
  double b = low + ratio * (high - low);
  double fa = f(a);
  double fb = f(b);
  for (int i = 0; i < steps; ++i) {
    if (fa < fb) {
      low = a;
      a = b;
      fa = fb;
      b = low + ratio * (high - low);
      fb = f(b);
    } else {
      high = b;
      b = a;
      fb = fa;
      a = high - ratio * (high - low);
      fa = f(a);
    }
  }
  return (low + high) / 2.0;
}

// The largest of f near `centre`, f smooth and peaked there: a parabola through f at the
// centre and `half` either side gives the next centre, each round a quarter as wide (the
// best of the three where f is not concave there). Nine looks rather than a golden
// section's twenty for the same precision, each look costing a preamble's matched filter.
template <typename F>
double parabolicMaximum(F f, double centre, double half, int rounds) {
  for (int round = 0; round < rounds; ++round, half /= 4.0) {
    const double left = f(centre - half);
    const double middle = f(centre);
    const double right = f(centre + half);
    const double curvature = left - 2.0 * middle + right;
    if (curvature < 0.0) {
      centre += std::clamp(0.5 * half * (left - right) / curvature, -half, half);
    } else if (left > middle || right > middle) {
      centre += left > right ? -half : half;
    }
  }
  return centre;
}

// The preamble's symbols with their modulation taken off: z_k = y(t_k) conj(p_k).
void stripped(std::span<const std::complex<double>> samples, double first,
              std::span<const std::complex<double>> known, const FractionalMatchedFilter& filter,
              std::vector<std::complex<double>>& z) {
  const double period = filter.samplesPerSymbol();
  z.resize(known.size());
  for (size_t k = 0; k < known.size(); ++k) {
    z[k] = filter.at(samples, first + period * static_cast<double>(k)) * std::conj(known[k]);
  }
}

// sum over k of z_k e^{-i 2 pi nu (k - centre)}: the preamble's coherent sum at a residual
// of nu cycles a symbol, its phase at the middle symbol.
std::complex<double> turnedSum(const std::vector<std::complex<double>>& z, double nu) {
  const double centre = (static_cast<double>(z.size()) - 1.0) / 2.0;
  const std::complex<double> step = std::polar(1.0, -TWO_PI * nu);
  std::complex<double> turn = std::polar(1.0, TWO_PI * nu * centre);
  std::complex<double> sum{0.0, 0.0};
  for (const std::complex<double>& value : z) {
    sum += value * turn;
    turn *= step;
  }
  return sum;
}

}  // namespace

PreambleEstimate estimatePreamble(std::span<const std::complex<double>> samples, double firstSymbol,
                                  std::span<const std::complex<double>> known,
                                  const FractionalMatchedFilter& filter) {
  const double length = static_cast<double>(known.size());
  std::vector<std::complex<double>> z;
  stripped(samples, firstSymbol, known, filter, z);

  // The residual: a grid of a quarter of the sum's main lobe over +-8 lobes, then refined.
  const double lobe = 1.0 / length;
  double nu = 0.0;
  double best = -1.0;
  for (double candidate = -8.0 * lobe; candidate <= 8.0 * lobe + 1e-12; candidate += lobe / 4.0) {
    const double power = std::norm(turnedSum(z, candidate));
    if (power > best) {
      best = power;
      nu = candidate;
    }
  }
  const auto power = [&z](double candidate) { return std::norm(turnedSum(z, candidate)); };
  nu = goldenMaximum(power, nu - lobe / 4.0, nu + lobe / 4.0, 24);

  // The instant: within a sample either side, the carrier held at its estimate.
  const auto aligned = [&](double first) {
    std::vector<std::complex<double>> at;
    stripped(samples, first, known, filter, at);
    return std::norm(turnedSum(at, nu));
  };
  const double first = parabolicMaximum(aligned, firstSymbol, 1.0, 3);
  stripped(samples, first, known, filter, z);
  nu = goldenMaximum(power, nu - lobe / 8.0, nu + lobe / 8.0, 20);

  const std::complex<double> sum = turnedSum(z, nu);
  double energy = 0.0;
  for (const std::complex<double>& symbol : known) energy += std::norm(symbol);
  const std::complex<double> amplitude = sum / energy;  // gain e^{i phase}

  // The noise: what is left of each symbol once the estimated one is taken away.
  const double centre = (length - 1.0) / 2.0;
  double residual = 0.0;
  for (size_t k = 0; k < known.size(); ++k) {
    const std::complex<double> expected =
        amplitude * known[k] * std::polar(1.0, TWO_PI * nu * (static_cast<double>(k) - centre));
    residual += std::norm(z[k] / std::conj(known[k]) - expected);
  }
  PreambleEstimate estimate;
  estimate.carrier = nu / filter.samplesPerSymbol();
  estimate.firstSymbol = first;
  estimate.phase = std::arg(amplitude);
  estimate.gain = std::abs(amplitude);
  // Per symbol, at the sent scale; two parameters taken from L symbols.
  estimate.noise = residual / (length - 2.0) / (estimate.gain * estimate.gain);
  return estimate;
}

}  // namespace qfsync
