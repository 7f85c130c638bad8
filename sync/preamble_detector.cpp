#include "sync/preamble_detector.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qfsync {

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
    products_.push_back(std::conj(product) / std::abs(product));
  }
  span_ = (known.size() - 2) * samplesPerSymbol_ + 1;
  const size_t ring = span_ + samplesPerSymbol_;
  y_.assign(ring, {});
  d_.assign(ring, {});
  magnitude_.assign(ring, 0.0);
}

void PreambleDetector::restart(uint64_t from, uint64_t detectFrom) {
  next_ = from;
  detectFrom_ = detectFrom;
  seen_ = 0;
  candidate_.reset();
  last_ = 0.0;
}

double PreambleDetector::metricAt(size_t newest, std::complex<double>& correlation) const {
  const size_t ring = y_.size();
  const size_t terms = products_.size();
  std::complex<double> sum{0.0, 0.0};
  double magnitudes = 0.0;
  // The oldest product first: q_1 meets d[newest - (L-2) N].
  size_t position = (newest + ring - (span_ - 1)) % ring;
  for (size_t k = 0; k < terms; ++k) {
    sum += d_[position] * products_[k];
    magnitudes += magnitude_[position];
    position += samplesPerSymbol_;
    if (position >= ring) position -= ring;
  }
  correlation = sum;
  return magnitudes > 0.0 ? std::abs(sum) / std::sqrt(static_cast<double>(terms) * magnitudes)
                          : 0.0;
}

std::optional<Detection> PreambleDetector::push(std::span<const std::complex<double>> outputs) {
  const size_t ring = y_.size();
  for (const std::complex<double>& output : outputs) {
    const uint64_t number = next_++;
    const size_t position = static_cast<size_t>(number % ring);
    y_[position] = output;
    if (seen_ >= samplesPerSymbol_) {
      d_[position] = output * std::conj(y_[(position + ring - samplesPerSymbol_) % ring]);
    } else {
      d_[position] = {0.0, 0.0};
    }
    magnitude_[position] = std::norm(d_[position]);
    ++seen_;
    if (seen_ < span_ + samplesPerSymbol_) continue;

    std::complex<double> correlation;
    const double metric = metricAt(position, correlation);
    if (candidate_) {
      if (metric > candidate_->metric) {
        candidate_->peak = number;
        candidate_->metric = metric;
        candidate_->carrier = std::arg(correlation) /
                              (2.0 * std::numbers::pi * static_cast<double>(samplesPerSymbol_));
        before_ = last_;
      } else if (number == candidate_->peak + 1) {
        after_ = metric;
      }
      if (number >= candidate_->peak + samplesPerSymbol_ + 1) {
        Detection found = *candidate_;
        const double curvature = before_ - 2.0 * found.metric + after_;
        found.offset = curvature < 0.0 ? 0.5 * (before_ - after_) / curvature : 0.0;
        candidate_.reset();
        last_ = metric;
        return found;
      }
    } else if (metric > threshold_ && number >= detectFrom_) {
      candidate_ = Detection{number, 0.0, metric,
                             std::arg(correlation) /
                                 (2.0 * std::numbers::pi * static_cast<double>(samplesPerSymbol_))};
      before_ = last_;
      after_ = 0.0;
    }
    last_ = metric;
  }
  return std::nullopt;
}

}  // namespace qfsync
