#include "sync/packet_receiver.h"
#include "quarnelflux/angles.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "shaping/pulse_taps.h"
#include "sync/crc.h"
#include "sync/interleaved_samples.h"
#include "sync/preamble_estimate.h"

namespace qfsync {
namespace {

// Detector outputs made a step: enough to share the call's cost, little enough to stop soon
// after a detection.
constexpr uint64_t OUTPUT_BLOCK = 4096;
// The slowest clock a packet's samples are waited for at, over the nominal one.
constexpr double CLOCK_MARGIN = 1.002;
// The carrier loop's bandwidth in the pass that starts from the phase's line, over the
// learning pass's: at a quarter, 16-QAM at Es/N0 18 dB loses some 0.05 dB less, and QPSK at
// 11 dB some 0.04 dB less; narrower, a residual of the line's slope begins to tell.
constexpr double SETTLED_CARRIER_SHARE = 0.25;

int64_t signedOf(uint64_t value) {
  return static_cast<int64_t>(value);
}

}  // namespace

PacketReceiver::PacketReceiver(const PacketReceiverSettings& settings, Constellation constellation)
    : settings_(settings),
      constellation_(std::move(constellation)),
      framer_(settings.format, constellation_.bitsPerSymbol(), constellation_.meanPower()),
      filter_(settings.pulse, settings.samplesPerSymbol),
      detector_(framer_.preamble(), settings.samplesPerSymbol, settings.threshold),
      search_(framer_.preamble(), filter_, settings.threshold),
      delay_(qfshaping::pulseDelay(settings.pulse, settings.samplesPerSymbol)) {
  // Checks the loops' settings now rather than at the first packet.
  SymbolTracker check(filter_, settings.tracking, constellation_.meanPower());
}

std::vector<ReceivedPacket> PacketReceiver::receive(std::span<const std::complex<double>> samples) {
  // A sample that is not a number would poison every output it reaches: it counts as silence.
  for (const std::complex<double>& sample : samples) {
    raw_.push_back(std::isfinite(sample.real()) && std::isfinite(sample.imag())
                       ? sample
                       : std::complex<double>{0.0, 0.0});
  }
  taken_ += samples.size();
  std::vector<ReceivedPacket> out;
  run(false, out);
  trim();
  return out;
}

std::vector<ReceivedPacket> PacketReceiver::receive(std::span<const double> interleaved) {
  const std::vector<std::complex<double>> samples = complexSamples(interleaved);
  return receive(samples);
}

std::vector<ReceivedPacket> PacketReceiver::finish() {
  std::vector<ReceivedPacket> out;
  run(true, out);
  return out;
}

void PacketReceiver::run(bool ending, std::vector<ReceivedPacket>& out) {
  for (;;) {
    bool moved = false;
    switch (state_) {
      case State::searching:
        moved = search(ending);
        break;
      case State::header:
        moved = readHeader(ending);
        break;
      case State::payload:
        moved = readPayload(ending, out);
        break;
    }
    if (!moved) return;
  }
}

bool PacketReceiver::search(bool ending) {
  const uint64_t reach = static_cast<uint64_t>(filter_.reach());
  // Output n reads the samples up to n + reach.
  const uint64_t limit = ending ? taken_ + reach : (taken_ > reach ? taken_ - reach : 0);
  const std::span<const std::complex<double>> raw(raw_);
  const uint64_t samples = static_cast<uint64_t>(settings_.samplesPerSymbol);
  while (searched_ < limit) {
    if (searched_ >= exactUntil_ && !detector_.following()) {
      // The cheap pass names the next place worth the detector's look, if there is one.
      const std::optional<uint64_t> candidate =
          search_.find(raw, base_, searchFrom_, std::max(searched_, detectFrom_), limit);
      if (!candidate) {
        searched_ = limit;
        return false;
      }
      // Far enough back that the detector's window is full a few outputs before the place.
      const uint64_t back = search_.windowOutputs() + 2 * samples;
      const uint64_t from = *candidate > searchFrom_ + back ? *candidate - back : searchFrom_;
      detector_.restart(from, detectFrom_);
      searched_ = from;
      exactUntil_ = *candidate + 2 * samples + 1;
    }
    const uint64_t first = detector_.next();
    const uint64_t stop = detector_.following() ? limit : std::min(limit, exactUntil_);
    const uint64_t count = std::min(OUTPUT_BLOCK, stop - first);
    outputs_.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
      outputs_[i] = filter_.atSample(raw, signedOf(first + i) - signedOf(base_));
    }
    const std::optional<Detection> found = detector_.push(outputs_);
    searched_ = detector_.next();
    if (found) {
      detection_ = *found;
      ++counts_.detections;
      const double period = settings_.samplesPerSymbol;
      firstSymbol_ = static_cast<double>(found->peak) + found->offset -
                     static_cast<double>(settings_.format.preambleSymbols - 1) * period;
      carrier_ = found->carrier;
      const int64_t start = static_cast<int64_t>(std::floor(firstSymbol_)) - filter_.reach() -
                            2 * static_cast<int64_t>(settings_.samplesPerSymbol);
      regionStart_ = static_cast<uint64_t>(std::max(start, signedOf(base_)));
      state_ = State::header;
      return true;
    }
  }
  return false;
}

void PacketReceiver::derotate(uint64_t first, uint64_t last, double carrier) {
  region_.assign(last - first, {0.0, 0.0});
  const std::complex<double> step = std::polar(1.0, -TWO_PI * carrier);
  std::complex<double> turn{1.0, 0.0};
  for (uint64_t m = first; m < last; ++m) {
    const uint64_t i = m - first;
    // A fresh phasor now and then keeps the recursion's rounding from building up.
    if (i % 1024 == 0) turn = std::polar(1.0, -TWO_PI * carrier * static_cast<double>(i));
    if (m >= base_ && m < taken_) region_[i] = raw_[m - base_] * turn;
    turn *= step;
  }
}

bool PacketReceiver::readHeader(bool ending) {
  const double period = settings_.samplesPerSymbol;
  const size_t preamble = settings_.format.preambleSymbols;
  const size_t symbols = preamble + HEADER_SYMBOLS;
  const double lastNeeded = firstSymbol_ + static_cast<double>(symbols) * period * CLOCK_MARGIN +
                            filter_.reach() + period;
  const uint64_t last = static_cast<uint64_t>(std::max(0.0, std::ceil(lastNeeded)));
  if (!ending && taken_ < last) return false;

  derotate(regionStart_, last, carrier_);
  const double relative = firstSymbol_ - static_cast<double>(regionStart_);
  const PreambleEstimate estimate =
      estimatePreamble(region_, relative, framer_.preamble(), filter_);
  carrier_ += estimate.carrier;
  firstSymbol_ = static_cast<double>(regionStart_) + estimate.firstSymbol;
  // The phase was measured at the preamble's middle symbol, before the residual was taken off.
  const double middle = estimate.firstSymbol + (static_cast<double>(preamble) - 1.0) / 2.0 * period;
  phase_ = std::remainder(estimate.phase - TWO_PI * estimate.carrier * middle, TWO_PI);
  gain_ = estimate.gain;
  noise_ = estimate.noise;
  derotate(regionStart_, last, carrier_);

  SymbolTracker tracker(filter_, settings_.tracking, constellation_.meanPower());
  tracker.start(estimate.firstSymbol, phase_, gain_);
  const std::span<const std::complex<double>> known = framer_.preamble();
  for (size_t k = 0; k < preamble; ++k) {
    tracker.sample(region_);
    tracker.update(known[k]);
  }
  const double amplitude = std::sqrt(constellation_.meanPower());
  std::vector<double> soft(HEADER_SYMBOLS);
  for (size_t k = 0; k < HEADER_SYMBOLS; ++k) {
    soft[k] = tracker.sample(region_).real();
    tracker.update({soft[k] >= 0.0 ? amplitude : -amplitude, 0.0});
  }
  const std::optional<PacketHeader> header = headerDecoder_.decode(soft);
  if (!header || header->length > settings_.maxPayloadBytes) {
    ++counts_.headerFailures;
    // A preamble that overlaps this one is still found; this one's peak and its nearest
    // sidelobes, whose shoulders reach about two symbols, are not found again.
    const uint64_t samples = static_cast<uint64_t>(settings_.samplesPerSymbol);
    const uint64_t back = (settings_.format.preambleSymbols + 1) * samples;
    resumeSearch(detection_.peak > back ? detection_.peak - back : 0,
                 detection_.peak + 3 * samples);
    return true;
  }
  header_ = *header;
  layout_ = frameLayout(settings_.format, header_.length, constellation_.bitsPerSymbol());
  state_ = State::payload;
  return true;
}

bool PacketReceiver::readPayload(bool ending, std::vector<ReceivedPacket>& out) {
  const double period = settings_.samplesPerSymbol;
  const double lastNeeded = firstSymbol_ +
                            static_cast<double>(layout_.total()) * period * CLOCK_MARGIN +
                            filter_.reach() + period;
  const uint64_t last = static_cast<uint64_t>(std::max(0.0, std::ceil(lastNeeded)));
  if (!ending && taken_ < last) return false;

  derotate(regionStart_, last, carrier_);
  // Once to learn the clock and the carrier from the whole packet, once more with them: the
  // carrier loop then follows only what the phase's line leaves, narrower, so that less of
  // the noise reaches the decisions.
  const double relative = firstSymbol_ - static_cast<double>(regionStart_);
  const PacketPass learning = trackPacket({relative, period, 0.0, phase_}, settings_.tracking);
  TrackingSettings settled = settings_.tracking;
  settled.carrierBandwidth *= SETTLED_CARRIER_SHARE;
  const PacketPass pass = trackPacket(learning.learnt, settled);
  const std::vector<uint8_t>& bits = pass.bits;

  ReceivedPacket packet;
  const auto byteAt = [&bits](size_t first) {
    uint8_t byte = 0;
    for (size_t i = 0; i < 8; ++i) byte = static_cast<uint8_t>((byte << 1) | bits[first + i]);
    return byte;
  };
  packet.payload.resize(header_.length);
  for (size_t i = 0; i < header_.length; ++i) packet.payload[i] = byteAt(8 * i);
  uint32_t check = 0;
  for (size_t i = 0; i < CRC_BYTES; ++i) check = (check << 8) | byteAt(8 * (header_.length + i));
  packet.crcOk = check == crc32(packet.payload);
  packet.sequence = header_.sequence;
  packet.firstSymbol = firstSymbol_;
  packet.timingOffset = firstSymbol_ - std::round(firstSymbol_);
  const double firstSample = std::round(firstSymbol_) - delay_;
  packet.start = static_cast<uint64_t>(std::max(0.0, firstSample));
  packet.symbolPeriod = pass.learnt.period;
  const double span =
      static_cast<double>(layout_.total() - 1) * packet.symbolPeriod + 2.0 * delay_ + 1.0;
  packet.sampleCount =
      static_cast<uint64_t>(std::ceil(span + firstSample - static_cast<double>(packet.start)));
  packet.carrierOffset = carrier_;
  // The carrier's phase at the first symbol's instant, in the stream's own samples.
  packet.phase = std::remainder(
      phase_ + TWO_PI * carrier_ * (firstSymbol_ - static_cast<double>(regionStart_)), TWO_PI);
  packet.gain = gain_;
  const double power = constellation_.meanPower();
  packet.snrDb =
      10.0 *
      std::log10(power / std::max(pass.knownError / static_cast<double>(pass.knownCount), 1e-30));
  packet.evm = layout_.dataSymbols > 0
                   ? std::sqrt(pass.dataError / static_cast<double>(layout_.dataSymbols) / power)
                   : 0.0;
  packet.detectionMetric = detection_.metric;
  ++counts_.packets;
  if (!packet.crcOk) ++counts_.crcFailures;
  out.push_back(std::move(packet));

  // On from half a symbol after the last: the next packet may follow with no gap.
  const double next = static_cast<double>(regionStart_) + pass.end - pass.learnt.period / 2.0;
  const uint64_t from = static_cast<uint64_t>(std::max(0.0, std::floor(next)));
  resumeSearch(from, from);
  return true;
}

PacketReceiver::PacketPass PacketReceiver::trackPacket(const PacketFit& start,
                                                       const TrackingSettings& tracking) {
  SymbolTracker tracker(filter_, tracking, constellation_.meanPower());
  tracker.start(start.firstSymbol, start.phase, gain_);
  tracker.setPeriod(start.period);
  tracker.setCarrierStep(start.carrierStep);
  PacketPass pass;
  // The instants' and the phases' least-squares lines: sums of k, t, k^2, k t, and of the
  // phase (unwrapped) and k times it.
  double sumK = 0.0;
  double sumT = 0.0;
  double sumKK = 0.0;
  double sumKT = 0.0;
  double symbols = 0.0;
  double sumP = 0.0;
  double sumKP = 0.0;
  double unwrapped = start.phase;
  const auto advance = [&](std::complex<double> decision) {
    const double k = symbols++;
    sumK += k;
    sumT += tracker.time();
    sumKK += k * k;
    sumKT += k * tracker.time();
    unwrapped += std::remainder(tracker.phase() - unwrapped, TWO_PI);
    sumP += unwrapped;
    sumKP += k * unwrapped;
    tracker.update(decision);
  };
  const auto takeKnown = [&](std::complex<double> symbol) {
    pass.knownError += std::norm(tracker.sample(region_) - symbol);
    ++pass.knownCount;
    advance(symbol);
  };
  for (const std::complex<double>& symbol : framer_.preamble()) takeKnown(symbol);
  const double amplitude = std::sqrt(constellation_.meanPower());
  for (double bit : headerSymbols(header_)) takeKnown({bit * amplitude, 0.0});

  pass.bits.reserve(layout_.dataSymbols * static_cast<size_t>(constellation_.bitsPerSymbol()));
  const std::span<const std::complex<double>> points = constellation_.points();
  for (size_t i = 0; i < layout_.payloadSymbols(); ++i) {
    if (layout_.isPilot(i)) {
      takeKnown(framer_.pilot(layout_.pilotNumber(i)));
      continue;
    }
    const std::complex<double> value = tracker.sample(region_);
    const size_t index = constellation_.nearest(value);
    pass.dataError += std::norm(value - points[index]);
    constellation_.appendBits(index, pass.bits);
    advance(points[index]);
  }
  const double denominator = symbols * sumKK - sumK * sumK;
  const double slope = (symbols * sumKT - sumK * sumT) / denominator;
  const double turn = (symbols * sumKP - sumK * sumP) / denominator;
  pass.learnt = {(sumT - slope * sumK) / symbols, slope, turn, (sumP - turn * sumK) / symbols};
  pass.end = tracker.time();
  return pass;
}

void PacketReceiver::resumeSearch(uint64_t from, uint64_t detectFrom) {
  searchFrom_ = std::max(from, base_ + static_cast<uint64_t>(filter_.reach()));
  detectFrom_ = detectFrom;
  searched_ = searchFrom_;
  exactUntil_ = 0;
  detector_.restart(searchFrom_, detectFrom_);
  state_ = State::searching;
}

void PacketReceiver::trim() {
  // Searching, the detector may yet find a preamble that began a preamble and some before
  // its next output; otherwise the packet's samples stay.
  uint64_t keep = regionStart_;
  if (state_ == State::searching) {
    const uint64_t behind =
        (settings_.format.preambleSymbols + 4) * static_cast<uint64_t>(settings_.samplesPerSymbol) +
        4 * static_cast<uint64_t>(filter_.reach());
    keep = searched_ > behind ? searched_ - behind : 0;
  }
  if (keep <= base_) return;
  const uint64_t drop = std::min<uint64_t>(keep - base_, raw_.size());
  // Only when a good part goes, so that the copying stays linear in the stream.
  if (drop < 65536 && drop * 2 < raw_.size()) return;
  raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ += drop;
}

}  // namespace qfsync
