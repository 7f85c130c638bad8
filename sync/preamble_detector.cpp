/*
 * Turns a stream of filter outputs into preamble detections. push() deals the outputs out to
 * residues by their number, multiplies each by the conjugate of its residue's previous one and
 * keeps the products in a ring, over which metricOf() correlates. A metric above the threshold
 * opens a candidate, which follows any rise and is given once no higher metric has come for a
 * symbol and one output. restart() must come before the outputs are fed again from another place.
 */
#include "sync/preamble_detector.h"
#include "quarnelflux/angles.h"

#include <cmath>
#include <stdexcept>

namespace qfsync {

namespace {

// The window's energy is kept by adding the new product's and taking the oldest's away; it
// is summed afresh this often, so that the rounding of the running sum stays small.
constexpr size_t FRESH_ENERGY = 4096;

}  // namespace

PreambleDetector::PreambleDetector(std::span<const std::complex<double>> known,
                                   int samplesPerSymbol, double threshold)
    : samplesPerSymbol_(static_cast<size_t>(samplesPerSymbol)), threshold_(threshold) {
  if (known.size() < 2) throw std::invalid_argument("a preamble needs at least 2 symbols");
  if (samplesPerSymbol < 1) throw std::invalid_argument("samples a symbol must be at least 1");
  if (!(threshold > 0.0 && threshold < 1.0)) {
    throw std::invalid_argument("a detection threshold must be above 0 and below 1");
  }
  for (size_t k = 1; k < known.size(); ++k) {
    const std::complex<double> product = known[k] * std::conj(known[k - 1]);
    if (std::abs(product) == 0.0) throw std::invalid_argument("a preamble's symbols need power");
    // Scaled to size 1, so that the bound of 1 on the metric holds whatever the power of the known
    // symbols.
    const std::complex<double> unit = std::conj(product) / std::abs(product);
    productsRe_.push_back(unit.real());
    productsIm_.push_back(unit.imag());
  }
  residues_.resize(samplesPerSymbol_);
  for (Residue& residue : residues_) {
    residue.re.assign(2 * productsRe_.size(), 0.0);
    residue.im.assign(2 * productsRe_.size(), 0.0);
  }
}

void PreambleDetector::restart(uint64_t from, uint64_t detectFrom) {
  next_ = from;
  detectFrom_ = detectFrom;
  // The old products stay in the rings: count keeps them out of the energy and holds the metric
  // back until a full window has overwritten them.
  for (Residue& residue : residues_) {
    residue.head = 0;
    residue.count = 0;
    residue.energy = 0.0;
    residue.started = false;
  }
  candidate_.reset();
  last_ = 0.0;
}

double PreambleDetector::metricOf(const Residue& residue, std::complex<double>& correlation) const {
  const size_t terms = productsRe_.size();
  // The head is the oldest product's place, and the second copy lets the window run on from there
  // without wrapping.
  const double* re = residue.re.data() + residue.head;
  const double* im = residue.im.data() + residue.head;
  double sumRe = 0.0;
  double sumIm = 0.0;
  for (size_t k = 0; k < terms; ++k) {
    sumRe += re[k] * productsRe_[k] - im[k] * productsIm_[k];
    sumIm += re[k] * productsIm_[k] + im[k] * productsRe_[k];
  }
  correlation = {sumRe, sumIm};
  // Adding and subtracting can round the energy of a silent window to just below zero, which would
  // spoil the square root; zero energy gives a metric of 0.
  const double energy = std::max(residue.energy, 0.0);
  return energy > 0.0 ? std::abs(correlation) / std::sqrt(static_cast<double>(terms) * energy)
                      : 0.0;
}

std::optional<Detection> PreambleDetector::push(std::span<const std::complex<double>> outputs) {
  const size_t terms = productsRe_.size();
  for (const std::complex<double>& output : outputs) {
    const uint64_t number = next_++;
    Residue& residue = residues_[static_cast<size_t>(number % samplesPerSymbol_)];
    if (!residue.started) {
      residue.last = output;
      residue.started = true;
      continue;
    }
    const std::complex<double> product = output * std::conj(residue.last);
    residue.last = output;
    const size_t at = residue.head;
    // Read before the slot is overwritten, since the running energy still has to lose it.
    const double old = residue.re[at] * residue.re[at] + residue.im[at] * residue.im[at];
    residue.re[at] = residue.re[at + terms] = product.real();
    residue.im[at] = residue.im[at + terms] = product.imag();
    residue.head = at + 1 == terms ? 0 : at + 1;
    ++residue.count;
    if (residue.count % FRESH_ENERGY == 0) {
      residue.energy = 0.0;
      for (size_t k = 0; k < terms; ++k) {
        residue.energy += residue.re[k] * residue.re[k] + residue.im[k] * residue.im[k];
      }
    } else {
      // Until the window has filled once, the slot held nothing that the energy had counted.
      residue.energy += std::norm(product) - (residue.count > terms ? old : 0.0);
    }
    if (residue.count < terms) continue;

    std::complex<double> correlation;
    const double metric = metricOf(residue, correlation);
    if (candidate_) {
      if (metric > candidate_->metric) {
        candidate_->peak = number;
        candidate_->metric = metric;
        candidate_->carrier =
            std::arg(correlation) / (TWO_PI * static_cast<double>(samplesPerSymbol_));
        before_ = last_;
      } else if (number == candidate_->peak + 1) {
        after_ = metric;
      }
      // With 4 samples a symbol, a peak at output 1000 is given at output 1005, if none between is
      // higher.
      if (number >= candidate_->peak + samplesPerSymbol_ + 1) {
        Detection found = *candidate_;
        // The vertex of a parabola through three metrics: 0.5, 0.7 and 0.6 give a curvature of
        // -0.3 and an offset of about 0.17, towards the larger neighbour.
        const double curvature = before_ - 2.0 * found.metric + after_;
        found.offset = curvature < 0.0 ? 0.5 * (before_ - after_) / curvature : 0.0;
        candidate_.reset();
        last_ = metric;
        // The rest of the span is left unread, and next_ stands just past this output.
        return found;
      }
    } else if (metric > threshold_ && number >= detectFrom_) {
      candidate_ =
          Detection{number, 0.0, metric,
                    std::arg(correlation) / (TWO_PI * static_cast<double>(samplesPerSymbol_))};
      before_ = last_;
      after_ = 0.0;
    }
    last_ = metric;
  }
  return std::nullopt;
}

}  // namespace qfsync
