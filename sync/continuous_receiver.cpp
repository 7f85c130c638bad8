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
// The symbols of samples whose squared envelope gives the first symbol's instant.
constexpr int TIMING_SYMBOLS = 128;
// Symbols the first frequency estimate takes while searching; while no line stands out the
// block grows by a step, so that a hard channel is met with a longer look, up to the
// longest, which the looks after it keep.
constexpr size_t FIRST_FREQUENCY_BLOCK = 96;
constexpr size_t FREQUENCY_BLOCK_STEP = 32;
constexpr size_t LONGEST_FREQUENCY_BLOCK = 1024;
// The prominence a line needs to be taken: noise alone passes it about once in 1000 looks
// at a block of 128 symbols.
constexpr double LINE_PROMINENCE = 12.0;
// The step a symbol of the filter's output power's running mean, acquiring and locked.
constexpr double POWER_STEP = 0.01;
constexpr double LOCKED_POWER_STEP = 0.001;
// The held phase's measure (1 for a still alphabet, about 0 for one that turns): its
// running mean's step a symbol, acquiring and locked (slower, so that noise alone does not
// drop a lock), and its levels to count as held and to let go.
constexpr double HELD_STEP = 1.0 / 64.0;
constexpr double LOCKED_HELD_STEP = 1.0 / 256.0;
constexpr double HELD_ON = 0.6;
constexpr double HELD_OFF = 0.3;
// The step of the second and fourth moments' running means, which need not follow the
// phase and so average longer.
constexpr double MOMENT_STEP = 1.0 / 256.0;
// The symbols between two workings of the signal's power from the moments.
constexpr uint64_t HELD_SCALE_SYMBOLS = 8;
// Symbols in a row held before the decisions take over; symbols of pulling in before the
// line is looked for again.
constexpr uint64_t HOLD_SYMBOLS = 16;
constexpr uint64_t LONGEST_PULL = 1024;
// Settling ends, and the lock is declared, once the carrier's leftover frequency is known
// well enough for the narrow loop to start from it: after the fewest symbols, when the
// fitted slope's standard error is below this many radians a symbol times the alphabet's
// margin (a phase error that costs little for 20 symbols, some of the narrow loop's time
// constant), or after the most symbols whatever it is (a low Es/N0).
constexpr uint64_t SETTLE_SYMBOLS = 48;
constexpr uint64_t LONGEST_SETTLE = 400;
constexpr double SLOPE_ERROR = 1.7e-3;
// The decisions' gain correction while settling, over the tracking one.
constexpr double SETTLING_GAIN_FACTOR = 5.0;
// The samples a block of the input's power; the input is rescaled only when a block's
// power after the scale leaves 1/16 to 16.
constexpr size_t SCALE_BLOCK = 256;
constexpr double SCALE_RANGE = 16.0;
// Beyond this a scaled sample is held to it, so that single precision takes it.
constexpr double LARGEST_SAMPLE = 1e30;

// A complex product as the formula has it: std::complex's operator also recovers infinities
// from a product that came out not a number, a library call and branches at every use,
// which the receiver's finite values never need.
std::complex<double> product(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

std::complex<double> toPower(std::complex<double> z, int order) {
  std::complex<double> result{1.0, 0.0};
  for (; order > 0; order >>= 1, z = product(z, z)) {
    if ((order & 1) != 0) result = product(result, z);
  }
  return result;
}

// e^{-i step} for the phase loop's steps (a few tenths of a radian at most) by its series,
// good to 1e-8 there, at a fraction of sin and cos.
std::complex<double> turnBack(double step) {
  const double square = step * step;
  const double cosine = 1.0 - square / 2.0 * (1.0 - square / 12.0);
  const double sine = step * (1.0 - square / 6.0 * (1.0 - square / 20.0));
  return {cosine, -sine};
}

// A running mean's step for its n-th value: 1 / n until that is below the step, so that the
// first values average evenly (the division only while it matters).
double stepFor(double count, double step) {
  return count * step >= 1.0 ? step : 1.0 / count;
}

// 2 pi is taken off or put on until the angle lies in [-pi, pi).
double wrapped(double angle) {
  while (angle >= std::numbers::pi) angle -= TWO_PI;
  while (angle < -std::numbers::pi) angle += TWO_PI;
  return angle;
}

}  // namespace

ContinuousReceiverSettings::ContinuousReceiverSettings() {
  pulse.shape = qfshaping::PulseShape::rrc;
}

ContinuousReceiver::ContinuousReceiver(const ContinuousReceiverSettings& settings,
                                       Constellation constellation)
    : settings_(settings),
      constellation_(std::move(constellation)),
      exact_(settings.pulse, settings.samplesPerSymbol),
      filter_(exact_),
      timingTracking_(loopGains(settings.timingBandwidth, settings.damping)),
      carrierTracking_(loopGains(settings.carrierBandwidth, settings.damping)),
      timingAcquisition_(loopGains(settings.acquisitionTimingBandwidth, settings.damping)),
      carrierAcquisition_(loopGains(settings.acquisitionCarrierBandwidth, settings.damping)),
      timingSearch_(loopGains(settings.searchTimingBandwidth, settings.damping)),
      timing_(timingSearch_),
      carrier_(carrierAcquisition_),
      detectorSlope_(2.0 * exact_.responseSlopeAtHalf()),
      line_(LONGEST_FREQUENCY_BLOCK),
      turnStep_(std::polar(1.0, -constellation_.turnPerSymbol())) {
  order_ = static_cast<int>(std::lround(TWO_PI / constellation_.ambiguity()));
  if (order_ < 2) {
    throw std::invalid_argument("a continuous receiver needs an alphabet with a symmetry");
  }
  // The alphabet's own moment of that order, at unit mean power.
  const double meanPower = constellation_.meanPower();
  std::complex<double> moment{0.0, 0.0};
  double size = 0.0;
  double fourth = 0.0;
  for (const std::complex<double>& point : constellation_.points()) {
    const std::complex<double> unit = point / std::sqrt(meanPower);
    moment += toPower(unit, order_);
    size += std::pow(std::abs(unit), order_);
    fourth += std::norm(unit) * std::norm(unit);
  }
  const auto count = static_cast<double>(constellation_.points().size());
  if (!(std::abs(moment) > 1e-9 * size)) {
    throw std::invalid_argument(
        "a continuous receiver needs an alphabet whose points a power "
        "of its symmetry turns onto one angle");
  }
  ownMoment_ = moment / count;
  // The turn that takes the largest point halfway to its nearest neighbour, roughly: how
  // closely the carrier's frequency must be known.
  double nearest = 1e300;
  double largest = 0.0;
  const std::span<const std::complex<double>> points = constellation_.points();
  for (size_t i = 0; i < points.size(); ++i) {
    largest = std::max(largest, std::abs(points[i]));
    for (size_t j = 0; j < i; ++j) nearest = std::min(nearest, std::abs(points[i] - points[j]));
  }
  margin_ = points.size() > 1 ? nearest / 2.0 / largest : 1.0;
  unitScale_ = 1.0 / std::sqrt(meanPower);
  inverseMeanPower_ = 1.0 / meanPower;
  decidedTimingScale_ = 1.0 / (detectorSlope_ * meanPower);
  for (const std::complex<double>& point : points) {
    inversePowers_.push_back(std::norm(point) > 0.0 ? 1.0 / std::norm(point) : 0.0);
  }
  kurtosis_ = fourth / count;
  if (!(settings.decisionGainStep > 0.0 &&
        settings.decisionGainStep * SETTLING_GAIN_FACTOR < 1.0)) {
    throw std::invalid_argument("the decisions' gain step must be above 0 and below 0.2");
  }
  turns_.assign(SCALE_BLOCK + 1, {1.0, 0.0});
  // Zeros before the stream, so that the first symbols' filter reaches back into them.
  const long lead = filter_.before() + settings.samplesPerSymbol + 2;
  work_.assign(static_cast<size_t>(lead), {0.0F, 0.0F});
  base_ = -lead;
}

double ContinuousReceiver::carrierOffset() const {
  // The oscillator's turn and what the phase loop learnt beyond it.
  return (frequency_ + carrier_.rate() / symbolPeriod()) / TWO_PI;
}

double ContinuousReceiver::symbolPeriod() const {
  return settings_.samplesPerSymbol * (1.0 - timing_.rate());
}

double ContinuousReceiver::gain() const {
  // The output's scale over the input's: the input's scale, the blind and the decisions'.
  const double blind = std::sqrt(constellation_.meanPower() / std::max(symbolPower_, 1e-300));
  return 1.0 / (inputScale_ * blind * decisionGain_);
}

void ContinuousReceiver::takeSamples(std::span<const std::complex<double>> samples) {
  size_t next = 0;
  while (next < samples.size()) {
    // Up to the end of this block of the input's power, where the scale may change.
    const auto within = static_cast<size_t>(taken_ % SCALE_BLOCK);
    const size_t count = std::min(SCALE_BLOCK - within, samples.size() - next);
    const std::complex<double> factor = blockTurn_ * inputScale_;
    double power = 0.0;
    for (size_t i = 0; i < count; ++i) {
      std::complex<double> sample = samples[next + i];
      // A sample that is not a number would poison every estimate for good: it counts as
      // silence.
      if (!std::isfinite(sample.real()) || !std::isfinite(sample.imag())) sample = {0.0, 0.0};
      power += std::norm(sample);
      // Each sample's turn is the block's times its own from the table: no recursion from
      // sample to sample, so that the samples go side by side.
      const std::complex<double> turned = product(sample, product(factor, turns_[within + i]));
      work_.emplace_back(
          static_cast<float>(std::clamp(turned.real(), -LARGEST_SAMPLE, LARGEST_SAMPLE)),
          static_cast<float>(std::clamp(turned.imag(), -LARGEST_SAMPLE, LARGEST_SAMPLE)));
    }
    blockPower_ += power;
    taken_ += count;
    next += count;
    if (taken_ % SCALE_BLOCK == 0) endBlock();
  }
}

void ContinuousReceiver::endBlock() {
  // The next block's first turn, back to unit size so that rounding does not build up.
  blockTurn_ *= turns_[SCALE_BLOCK];
  blockTurn_ /= std::abs(blockTurn_);
  // The scale stays put, so that the symbols' gain is not stirred, unless the power has
  // moved far: a signal out of silence, or a gain far from 1.
  const double power = blockPower_ / static_cast<double>(SCALE_BLOCK);
  const double level = power * inputScale_ * inputScale_;
  blockPower_ = 0.0;
  if (!(std::isfinite(level) && level > 0.0 &&
        (level > SCALE_RANGE || level < 1.0 / SCALE_RANGE))) {
    return;
  }
  // The samples kept are brought to the new scale too, so that no symbol's filter
  // straddles two scales.
  const double scale = 1.0 / std::sqrt(power);
  const auto factor = static_cast<float>(scale / inputScale_);
  for (std::complex<float>& kept : work_) kept *= factor;
  // The symbols' power follows, once there are symbols: before them it is the unit level
  // that the new scale brings the samples to.
  if (given_ > 0) symbolPower_ *= (scale / inputScale_) * (scale / inputScale_);
  inputScale_ = scale;
  // A signal out of silence, or a new one: the search for its line starts afresh, at the
  // first block's length, rather than waiting out a long block of what came before, and the
  // running means start again from it (silence and signal mixed would look like neither).
  if (stage_ == Stage::searching) {
    powers_.clear();
    block_ = FIRST_FREQUENCY_BLOCK;
    averaged_ = 0;
    symbolPower_ = 1.0;
  }
}

void ContinuousReceiver::setFrequency(double frequency) {
  // The next sample keeps the turn it had, and the ones after it turn by the new step.
  const auto within = static_cast<size_t>(taken_ % SCALE_BLOCK);
  const std::complex<double> current = blockTurn_ * turns_[within];
  frequency_ = frequency;
  const std::complex<double> step = std::polar(1.0, -frequency_);
  turns_[0] = {1.0, 0.0};
  for (size_t j = 1; j < turns_.size(); ++j) turns_[j] = turns_[j - 1] * step;
  blockTurn_ = current * std::conj(turns_[within]);
}

void ContinuousReceiver::receive(std::span<const std::complex<double>> samples,
                                 std::vector<std::complex<double>>& symbols,
                                 std::vector<uint32_t>& decisions) {
  // Each symbol is taken as soon as its samples are in, before the samples after them, so
  // that the oscillator's changes meet the same samples however the calls cut the stream.
  size_t next = 0;
  for (;;) {
    // The first instant waits for the samples its estimate takes.
    const double last = timed_ ? time_ : TIMING_SYMBOLS * settings_.samplesPerSymbol;
    const auto needed = static_cast<int64_t>(std::floor(last)) + filter_.after() + 1;
    if (needed <= static_cast<int64_t>(taken_)) {
      if (timed_) {
        symbolAt(symbols, decisions);
      } else {
        estimateTiming();
      }
      continue;
    }
    if (next == samples.size()) break;
    const size_t count =
        std::min(samples.size() - next, static_cast<size_t>(needed - static_cast<int64_t>(taken_)));
    takeSamples(samples.subspan(next, count));
    next += count;
  }
  // The samples no instant reaches back to go, a good part at a time.
  const double oldest = time_ - 2.0 * symbolPeriod() - static_cast<double>(filter_.before()) - 2.0;
  if (oldest > static_cast<double>(base_) + 65536.0) {
    const auto drop = static_cast<int64_t>(oldest - static_cast<double>(base_));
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

void ContinuousReceiver::estimateTiming() {
  // The squared envelope of the matched filter's output has a line at the symbol rate,
  // whose phase is the instants' (peaks of the envelope at the symbols): taken at four
  // points a symbol, its component at the rate is the sum of the powers times (-i)^m.
  std::complex<double> line{0.0, 0.0};
  const std::complex<double> quarterTurns[4] = {{1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}, {0.0, 1.0}};
  const double quarter = settings_.samplesPerSymbol / 4.0;
  for (int m = 0; m < 4 * TIMING_SYMBOLS; ++m) {
    const double t = m * quarter - static_cast<double>(base_);
    line += std::norm(std::complex<double>(filter_.at(work_, t))) * quarterTurns[m % 4];
  }
  const double turn = -std::arg(line) / TWO_PI;  // of a symbol, -1/2 to 1/2
  time_ = (turn < 0.0 ? turn + 1.0 : turn) * settings_.samplesPerSymbol;
  timed_ = true;
}

void ContinuousReceiver::searchLine(std::complex<double> raw, double period) {
  // The power of the alphabet's symmetry (the fourth for square QAM) turns its points onto
  // one angle, so that a block of it has a spectral line at that many times the carrier's
  // turn a symbol; the oscillator takes the line's frequency off, and the loops pull in.
  powers_.push_back(toPower(raw, order_));
  if (powers_.size() < block_) return;
  // A line that noise could have made is passed over. The estimate stays where the power's
  // line is unambiguous: beyond, the alphabet would turn by its own symmetry each symbol and
  // look still.
  const SpectralLine::Line line = line_.strongest(powers_);
  if (line.prominence >= LINE_PROMINENCE) {
    const double limit = std::numbers::pi / order_ / settings_.samplesPerSymbol;
    setFrequency(std::clamp(frequency_ + TWO_PI * line.frequency / order_ / period, -limit, limit));
    moveTo(Stage::pulling);
  } else if (block_ < LONGEST_FREQUENCY_BLOCK) {
    block_ += FREQUENCY_BLOCK_STEP;
  } else {
    // No line in the longest block: the next looks are at blocks of that length, so that a
    // stream of noise alone costs one transform a block rather than one every step.
    powers_.clear();
  }
}

double ContinuousReceiver::heldPhase(std::complex<double> z, std::complex<double> moment) {
  // The symbols' moment of the symmetry's order, turned to the alphabet's own, over the
  // signal's power to half that order: the signal's power apart from the noise's from the
  // second and fourth moments (E|z|^4 = k S^2 + 4 S N + 2 N^2, the noise circular), so
  // that the measure is 1 for a phase held still at any Es/N0, and falls with its jitter.
  const double power = std::norm(z);
  const double step = stage_ == Stage::locked ? LOCKED_HELD_STEP : HELD_STEP;
  // The moment starts afresh with each pull-in, from its own first symbol.
  ++heldCount_;
  heldMoment_ += stepFor(static_cast<double>(heldCount_), step) * (moment - heldMoment_);
  const double momentStep = stepFor(static_cast<double>(averaged_) + 1.0, MOMENT_STEP);
  secondMoment_ += momentStep * (power - secondMoment_);
  fourthMoment_ += momentStep * (power * power - fourthMoment_);
  // The signal's power moves slowly: its scale is worked out afresh every few symbols.
  if (given_ % HELD_SCALE_SYMBOLS == 0) {
    double signal = secondMoment_;  // with the noise in, when the kurtosis leaves no room
    if (kurtosis_ < 1.95) {
      const double square =
          (2.0 * secondMoment_ * secondMoment_ - fourthMoment_) / (2.0 - kurtosis_);
      signal = std::sqrt(std::max(square, 0.0));
    }
    const double scale = std::norm(ownMoment_) * toPower(std::sqrt(signal), order_).real();
    heldScale_ = scale > 0.0 ? 1.0 / scale : 0.0;
  }
  return product(heldMoment_, std::conj(ownMoment_)).real() * heldScale_;
}

void ContinuousReceiver::moveTo(Stage stage) {
  // Locking, the loops narrow from the rates they have averaged while settling: the wide
  // loops' last rates carry their noise, which the narrow loops would take long to work off.
  if (stage == Stage::locked && stageSymbols_ > 0) {
    timing_.setRate(timingRates_ / static_cast<double>(stageSymbols_));
    // The phase loop has learnt no frequency of its own so far: what the oscillator leaves
    // over is the slope of the carrier's phase while settling, fitted by least squares to
    // the loop's phase and each symbol's angle from its decision.
    carrier_.setRate(phaseTrend_.slope());
  }
  timingRates_ = 0.0;
  phaseTrend_ = {};
  unwrappedPhase_ = 0.0;
  stage_ = stage;
  stageSymbols_ = 0;
  heldSymbols_ = 0;
  const bool narrow = stage == Stage::locked;
  timing_.setGains(narrow                      ? timingTracking_
                   : stage == Stage::searching ? timingSearch_
                                               : timingAcquisition_);
  carrier_.setGains(narrow ? carrierTracking_ : carrierAcquisition_);
  if (stage == Stage::pulling) heldCount_ = 0;
  powers_.clear();
  block_ = FIRST_FREQUENCY_BLOCK;
}

void ContinuousReceiver::symbolAt(std::vector<std::complex<double>>& symbols,
                                  std::vector<uint32_t>& decisions) {
  const double period = symbolPeriod();
  const double at = time_ - static_cast<double>(base_);
  const std::complex<double> raw(filter_.at(work_, at));
  const std::complex<double> middle(filter_.at(work_, at - period / 2.0));
  const double powerStep = stage_ == Stage::locked ? LOCKED_POWER_STEP : POWER_STEP;
  symbolPower_ += stepFor(static_cast<double>(averaged_) + FIRST_SYMBOLS, powerStep) *
                  (std::norm(raw) - symbolPower_);
  const double inversePower = 1.0 / std::max(symbolPower_, 1e-300);

  // The alphabet's own turn so far comes off with the carrier's, so that the loops meet fixed
  // points (a unit factor for an alphabet that does not turn).
  if (stage_ == Stage::searching) searchLine(product(raw, ownTurn_), period);

  const double meanPower = constellation_.meanPower();
  const double blind = std::sqrt(meanPower * inversePower);
  const std::complex<double> correction = product(rotor_, ownTurn_) * (blind * decisionGain_);
  const std::complex<double> value = product(raw, correction);
  const size_t index = constellation_.nearest(value);
  const std::complex<double> decision = constellation_.points()[index];

  const std::complex<double> ratio = product(value, std::conj(decision)) * inversePowers_[index];
  // The phase detector: the symbol over its decision, whose imaginary part is the angle
  // between them near the lock (times their sizes' ratio, near 1), weighted by the
  // decision's power, as the angle's noise falls with its size: 16-QAM's outer points hold
  // the phase better than its inner ones.
  const double weight = std::norm(decision) * inverseMeanPower_;
  const double detected = ratio.imag() * weight;
  const double phaseStep = carrier_.step(detected);
  phase_ = wrapped(phase_ + phaseStep);
  rotor_ = product(rotor_, turnBack(phaseStep));
  rotor_ *= 1.5 - 0.5 * std::norm(rotor_);  // back to unit size, by a step of Newton's
  // Until the lock the loop learns no frequency of its own: searching, the decisions' errors
  // are mostly wrong, and pulling in, a wide loop's learnt frequency is noisier than the
  // line's estimate (a few 1e-3 radians a symbol against a few 1e-4), which leaves the
  // wide loop a small steady phase error instead. Locked, the narrow loop learns the rest.
  if (stage_ != Stage::locked) carrier_.setRate(0.0);

  // The stages: held long enough, the decisions take over; the leftover frequency known,
  // the lock and the narrow loops. A phase let go pulls in again, and a pull-in that never
  // holds looks for the line afresh.
  const std::complex<double> unit = value * unitScale_;
  const double heldMeasure = heldPhase(unit, toPower(unit, order_));
  const bool held = heldMeasure > (stage_ == Stage::pulling ? HELD_ON : HELD_OFF);
  heldSymbols_ = held ? heldSymbols_ + 1 : 0;
  // The decisions' loop can also hold still off the alphabet's angle (16-QAM's false locks,
  // an eighth of a turn off and others): the moment is then as large as when held, but
  // turned. Its angle over the order is the phase's error, and taking that off puts it
  // right.
  const std::complex<double> against = product(heldMoment_, std::conj(ownMoment_)) * heldScale_;
  const bool turned = stage_ == Stage::pulling && !held && std::norm(against) > HELD_ON * HELD_ON;
  wrongSymbols_ = turned ? wrongSymbols_ + 1 : 0;
  if (wrongSymbols_ >= HOLD_SYMBOLS) {
    const double error = std::arg(against) / order_;
    phase_ = wrapped(phase_ + error);
    rotor_ *= std::polar(1.0, -error);
    heldMoment_ *= std::polar(1.0, -std::arg(against));
    wrongSymbols_ = 0;
  }
  ++stageSymbols_;
  switch (stage_) {
    case Stage::searching:
      break;
    case Stage::pulling:
      if (heldSymbols_ >= HOLD_SYMBOLS) {
        moveTo(Stage::settling);
      } else if (stageSymbols_ > LONGEST_PULL) {
        moveTo(Stage::searching);
      }
      break;
    case Stage::settling:
      if (!held) {
        moveTo(Stage::pulling);
      } else if ((stageSymbols_ >= SETTLE_SYMBOLS &&
                  phaseTrend_.slopeError() < SLOPE_ERROR * margin_) ||
                 stageSymbols_ >= LONGEST_SETTLE) {
        moveTo(Stage::locked);
      }
      break;
    case Stage::locked:
      if (!held) moveTo(Stage::pulling);
      break;
  }
  const bool decided = stage_ == Stage::settling || stage_ == Stage::locked;
  if (decided) {
    const double step =
        settings_.decisionGainStep * (stage_ == Stage::settling ? SETTLING_GAIN_FACTOR : 1.0);
    decisionGain_ *= 1.0 - step * (ratio.real() - 1.0);
  }

  // Timing: the samples' own transitions until the decisions can be trusted.
  double error = 0.0;
  if (given_ > 0) {
    if (decided) {
      error = product(product(std::conj(previousDecision_ - decision), middle), correction).real() *
              decidedTimingScale_;
    } else {
      error = product(std::conj(previousRaw_ - raw), middle).real() * inversePower / detectorSlope_;
    }
  }
  const double step = timing_.step(std::clamp(error, -0.5, 0.5));
  time_ += settings_.samplesPerSymbol * (1.0 - step);
  timingRates_ += timing_.rate();
  phaseTrend_.add(unwrappedPhase_ + ratio.imag(), weight);
  unwrappedPhase_ += phaseStep;
  previousRaw_ = raw;
  // The timing detector compares this decision with the next one in the next one's frame,
  // which the alphabet has turned on by a step.
  previousDecision_ = product(decision, turnStep_);

  symbols.push_back(product(value, std::conj(ownTurn_)));
  decisions.push_back(static_cast<uint32_t>(index));
  ownTurn_ = product(ownTurn_, turnStep_);
  ownTurn_ *= 1.5 - 0.5 * std::norm(ownTurn_);
  ++given_;
  ++averaged_;
}

}  // namespace qfsync
