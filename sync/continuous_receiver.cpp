#include "sync/continuous_receiver.h"
#include "quarnelflux/angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "sync/interleaved_samples.h"

namespace qfsync {
namespace {

// The symbols that the blind estimates average over at first, before their steps settle.
constexpr double FIRST_SYMBOLS = 20.0;
// The lock indicator's step a symbol, and its levels to lock and to lose the lock.
constexpr double LOCK_STEP = 0.005;
constexpr double LOCK_ON = 0.35;
constexpr double LOCK_OFF = 0.2;
// Symbols the first frequency estimate takes while acquiring; each next one takes twice as
// many as the last, up to the longest, so that a hard channel is met with finer estimates.
constexpr size_t FIRST_FREQUENCY_BLOCK = 128;
constexpr size_t LONGEST_FREQUENCY_BLOCK = 1024;
// The prominence a line needs to be taken: noise alone passes it about once in 1000 blocks
// of 128 symbols.
constexpr double LINE_PROMINENCE = 12.0;
// The step a symbol of the filter's output power's running mean.
constexpr double POWER_STEP = 0.01;

}  // namespace

ContinuousReceiverSettings::ContinuousReceiverSettings() {
  pulse.shape = qfshaping::PulseShape::rrc;
}

ContinuousReceiver::ContinuousReceiver(const ContinuousReceiverSettings& settings,
                                       Constellation constellation)
    : settings_(settings),
      constellation_(std::move(constellation)),
      filter_(settings.pulse, settings.samplesPerSymbol),
      timing_(loopGains(settings.timingBandwidth, settings.damping)),
      carrier_(loopGains(settings.carrierBandwidth, settings.damping)),
      detectorSlope_(2.0 * filter_.responseSlopeAtHalf()),
      line_(LONGEST_FREQUENCY_BLOCK) {
  order_ = static_cast<int>(std::lround(TWO_PI / constellation_.ambiguity()));
  if (order_ < 2) {
    throw std::invalid_argument("a continuous receiver needs an alphabet with a symmetry");
  }
  // The alphabet's own moment of that order and how far it stands from its sizes' mean.
  double size = 0.0;
  for (const std::complex<double>& point : constellation_.points()) {
    reference_ += std::pow(point, order_);
    size += std::pow(std::abs(point), order_);
  }
  if (!(std::abs(reference_) > 1e-9 * size)) {
    throw std::invalid_argument(
        "a continuous receiver needs an alphabet whose points a power "
        "of its symmetry turns onto one angle");
  }
  lockScale_ = std::abs(reference_) / size;
  for (double step : {settings.gainBandwidth, settings.decisionGainStep}) {
    if (!(step > 0.0 && step < 1.0)) {
      throw std::invalid_argument("a gain step must be above 0 and below 1");
    }
  }
}

double ContinuousReceiver::carrierOffset() const {
  // The oscillator's turn and what the phase loop learnt beyond it.
  return (frequency_ + carrier_.rate() / symbolPeriod()) / TWO_PI;
}

double ContinuousReceiver::symbolPeriod() const {
  return settings_.samplesPerSymbol * (1.0 - timing_.rate());
}

double ContinuousReceiver::gain() const {
  // The output's scale over the input's: the gain control's, the blind and the decisions'.
  const double blind = std::sqrt(constellation_.meanPower() / std::max(symbolPower_, 1e-300));
  return std::sqrt(power_) / (blind * decisionGain_);
}

void ContinuousReceiver::take(std::complex<double> sample) {
  // A sample that is not a number would poison the gain control for good: it counts as
  // silence.
  if (!std::isfinite(sample.real()) || !std::isfinite(sample.imag())) sample = {0.0, 0.0};
  const double step = std::max(settings_.gainBandwidth, 1.0 / (static_cast<double>(taken_) + 1.0));
  power_ += step * (std::norm(sample) - power_);
  const double scale = power_ > 0.0 ? 1.0 / std::sqrt(power_) : 0.0;
  work_.push_back(sample * scale * turn_);
  turn_ *= turnStep_;
  // Now and then back to unit size, so that the recursion's rounding does not build up.
  if (++taken_ % 1024 == 0) turn_ /= std::abs(turn_);
}

void ContinuousReceiver::receive(std::span<const std::complex<double>> samples,
                                 std::vector<std::complex<double>>& symbols,
                                 std::vector<uint32_t>& decisions) {
  const double reach = filter_.reach();
  for (const std::complex<double>& sample : samples) {
    take(sample);
    // The filter at the next instant reads the samples up to it and its reach after.
    while (time_ + reach + 1.0 < static_cast<double>(taken_)) symbolAt(symbols, decisions);
  }
  // The samples no instant reaches back to go, a good part at a time.
  const double oldest = time_ - 2.0 * symbolPeriod() - reach - 2.0;
  if (oldest > static_cast<double>(base_) + 65536.0) {
    const uint64_t drop = static_cast<uint64_t>(oldest) - base_;
    work_.erase(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
  }
}

void ContinuousReceiver::receive(std::span<const double> interleaved,
                                 std::vector<std::complex<double>>& symbols,
                                 std::vector<uint32_t>& decisions) {
  const std::vector<std::complex<double>> samples = complexSamples(interleaved);
  receive(samples, symbols, decisions);
}

void ContinuousReceiver::symbolAt(std::vector<std::complex<double>>& symbols,
                                  std::vector<uint32_t>& decisions) {
  const double period = symbolPeriod();
  const double at = time_ - static_cast<double>(base_);
  const std::complex<double> raw = filter_.at(work_, at);
  const std::complex<double> middle = filter_.at(work_, at - period / 2.0);
  const double settling = 1.0 / (static_cast<double>(given_) + FIRST_SYMBOLS);

  symbolPower_ += std::max(POWER_STEP, settling) * (std::norm(raw) - symbolPower_);

  // Acquiring: the power of the alphabet's symmetry (the fourth for square QAM) turns its
  // points onto one angle, so that a block of it has a spectral line at that many times the
  // carrier's turn a symbol; the oscillator takes the line's frequency off after each block.
  // Locked, the phase loop follows what is left.
  if (locked_) {
    powers_.clear();
    block_ = FIRST_FREQUENCY_BLOCK;
  } else {
    powers_.push_back(std::pow(raw, order_));
    if (powers_.size() == block_) {
      // A line that noise could have made is passed over. The estimate stays where the
      // power's line is unambiguous: beyond, the alphabet would turn by its own symmetry
      // each symbol and look still.
      const SpectralLine::Line line = line_.strongest(powers_);
      if (line.prominence >= LINE_PROMINENCE) {
        const double limit = std::numbers::pi / order_ / settings_.samplesPerSymbol;
        frequency_ =
            std::clamp(frequency_ + TWO_PI * line.frequency / order_ / period, -limit, limit);
        turnStep_ = std::polar(1.0, -frequency_);
      }
      powers_.clear();
      block_ = std::min(2 * block_, LONGEST_FREQUENCY_BLOCK);
    }
  }

  const double meanPower = constellation_.meanPower();
  const double blind = std::sqrt(meanPower / std::max(symbolPower_, 1e-300));
  const std::complex<double> correction = std::polar(blind * decisionGain_, -phase_);
  const std::complex<double> value = raw * correction;
  const size_t index = constellation_.nearest(value);
  const std::complex<double> decision = constellation_.points()[index];

  const double decisionPower = std::norm(decision);
  const std::complex<double> ratio = value * std::conj(decision) / decisionPower;
  const double angle = std::arg(ratio);
  phase_ = std::remainder(phase_ + carrier_.step(angle), TWO_PI);
  // Unlocked, the decisions' errors are mostly wrong: the loop's frequency would wander off
  // and then have to be pulled back. The frequency loop leads until the lock.
  if (!locked_) carrier_.setRate(0.0);
  // Locked, the symbols' power of the symmetry stands still at the alphabet's own angle:
  // its running mean against the alphabet's, over the mean of its size, is near 1 (less
  // with noise); a turning or shaken alphabet averages it away.
  const std::complex<double> power = std::pow(value, order_);
  lockMoment_ += LOCK_STEP * (power - lockMoment_);
  lockSize_ += LOCK_STEP * (std::abs(power) - lockSize_);
  const double lock = lockSize_ > 0.0 ? std::real(lockMoment_ * std::conj(reference_)) /
                                            (std::abs(reference_) * lockSize_ * lockScale_)
                                      : 0.0;
  locked_ = locked_ ? lock > LOCK_OFF : lock > LOCK_ON;
  if (locked_) decisionGain_ *= 1.0 - settings_.decisionGainStep * (ratio.real() - 1.0);

  // Timing: the samples' own transitions until the decisions can be trusted.
  double error = 0.0;
  if (given_ > 0) {
    if (locked_) {
      error = std::real(std::conj(previousDecision_ - decision) * middle * correction) /
              (detectorSlope_ * meanPower);
    } else {
      error = std::real(std::conj(previousRaw_ - raw) * middle) /
              (detectorSlope_ * std::max(symbolPower_, 1e-300));
    }
  }
  const double step = timing_.step(std::clamp(error, -0.5, 0.5));
  time_ += settings_.samplesPerSymbol * (1.0 - step);
  previousRaw_ = raw;
  previousDecision_ = decision;

  symbols.push_back(value);
  decisions.push_back(static_cast<uint32_t>(index));
  ++given_;
}

}  // namespace qfsync
