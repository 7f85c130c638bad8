// Receives packets (packet_format.h) from a stream of samples at N samples a symbol after
// the transmitter's pulse, with whatever gain, carrier offset and phase, clock offset and
// delay the channel gave: the matched filter's output is searched for the preamble by a
// differential correlation (a cheap pass over every output, then the precise detector on
// the few outputs about each place the pass names); a packet found is estimated from its preamble
// (carrier offset, instant to a fraction of a sample, phase, gain), taken again with the carrier
// offset off and followed symbol by symbol by the timing and carrier loops (the known symbols, the
// header's once decoded and the pilots helping), and its payload checked against its
// CRC-32. The preamble's known phase leaves no rotation of the alphabet in doubt.
//
// A sample that is not a finite number is taken as 0.
//
// Streaming: receive() takes any number of samples a call and gives the packets completed
// so far; a packet that straddles calls is given by the call that completes it. finish()
// after the last samples gives a packet the stream cut short (its CRC, most likely,
// failing).
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "shaping/pulse.h"
#include "sync/constellation.h"
#include "sync/fractional_matched_filter.h"
#include "sync/framer.h"
#include "sync/packet_format.h"
#include "sync/packet_header.h"
#include "sync/preamble_detector.h"
#include "sync/preamble_search.h"
#include "sync/symbol_tracker.h"

namespace qfsync {

// The root-raised-cosine pulse of rolloff 0.35 and the default span.
inline qfshaping::Pulse rrcPulse() {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::rrc;
  return pulse;
}

struct PacketReceiverSettings {
  PacketFormat format;
  qfshaping::Pulse pulse = rrcPulse();
  int samplesPerSymbol = 4;
  // The detection metric's threshold (0 to 1). For noise alone the metric exceeds t about
  // exp(-(L-1) t^2) of the time: at the default and L = 128, once in some 1e9 outputs,
  // while a preamble at Es/N0 3 dB gives about 0.65.
  double threshold = 0.4;
  TrackingSettings tracking;
  // The longest payload taken: a header that gives more is counted as failed (it bounds the
  // samples a packet may hold back, and a link of fixed packets can say their size).
  size_t maxPayloadBytes = MAX_PAYLOAD_BYTES;
};

struct ReceivedPacket {
  std::vector<uint8_t> payload;  // the header's length of bytes, the CRC-32 left off
  bool crcOk = false;
  uint16_t sequence = 0;
  // The samples the packet's pulses reach, from the stream's first sample: for annotations.
  uint64_t start = 0;
  uint64_t sampleCount = 0;
  double firstSymbol = 0.0;    // the first symbol's instant, samples from the stream's first
  double timingOffset = 0.0;   // its fraction of a sample, -0.5 to 0.5
  double carrierOffset = 0.0;  // cycles a sample
  double phase = 0.0;          // the carrier's phase at the first symbol, radians
  double gain = 0.0;           // received over sent amplitude
  double symbolPeriod = 0.0;   // samples a symbol, as the timing loop learnt them
  double snrDb = 0.0;          // symbol SNR (Es/N0 at the filter) from the known symbols
  double evm = 0.0;            // rms error of the payload's symbols from their decisions,
                               // over the alphabet's rms
  double detectionMetric = 0.0;
};

// What the receiver has seen: each preamble found ends as a packet given or a header that
// failed its check.
struct PacketCounts {
  uint64_t detections = 0;
  uint64_t headerFailures = 0;
  uint64_t packets = 0;
  uint64_t crcFailures = 0;
};

class PacketReceiver {
 public:
  // Throws std::invalid_argument for a format, pulse or threshold refused, or for an
  // alphabet the pulse's receiver cannot take.
  PacketReceiver(const PacketReceiverSettings& settings, Constellation constellation);

  std::vector<ReceivedPacket> receive(std::span<const std::complex<double>> samples);
  // The same for interleaved re, im pairs (an odd count throws std::invalid_argument).
  std::vector<ReceivedPacket> receive(std::span<const double> interleaved);
  // After the last samples: the packet under way, if one is, decoded from what arrived.
  std::vector<ReceivedPacket> finish();

  const PacketCounts& counts() const { return counts_; }
  uint64_t samplesTaken() const { return taken_; }
  const Constellation& constellation() const { return constellation_; }

 private:
  enum class State { searching, header, payload };

  void run(bool ending, std::vector<ReceivedPacket>& out);
  bool search(bool ending);
  bool readHeader(bool ending);
  bool readPayload(bool ending, std::vector<ReceivedPacket>& out);
  // The raw samples from absolute `first` to `last`, turned by -2 pi f (m - first), into
  // region_ (zeros beyond what arrived).
  void derotate(uint64_t first, uint64_t last, double carrier);
  // A pass of the tracking loops over a whole packet in region_, its header known, starting
  // from the straight lines of its instants and of its carrier's phase.
  struct PacketFit {
    double firstSymbol = 0.0;  // in region_
    double period = 0.0;       // samples a symbol
    double carrierStep = 0.0;  // radians a symbol
    double phase = 0.0;        // radians, at the first symbol
  };
  struct PacketPass {
    std::vector<uint8_t> bits;  // decided, of the payload's symbols
    double knownError = 0.0;    // summed over the known symbols, at the sent scale
    size_t knownCount = 0;
    double dataError = 0.0;  // summed over the payload's symbols, from their decisions
    // The lines fitted to the instants and the phases the loops gave.
    PacketFit learnt;
    double end = 0.0;  // the instant after the last symbol, in region_
  };
  PacketPass trackPacket(const PacketFit& start, const TrackingSettings& tracking);
  void resumeSearch(uint64_t from, uint64_t detectFrom);
  void trim();

  PacketReceiverSettings settings_;
  Constellation constellation_;
  Framer framer_;
  FractionalMatchedFilter filter_;
  PreambleDetector detector_;
  PreambleSearch search_;
  HeaderDecoder headerDecoder_;
  int delay_;  // the pulse's delay: samples from a symbol's pulse start to its peak

  std::vector<std::complex<double>> raw_;  // the samples from base_ on
  uint64_t base_ = 0;
  uint64_t taken_ = 0;
  std::vector<std::complex<double>> outputs_;  // scratch for the detector
  // The search: from where its windows reach, from where a peak counts, the outputs looked
  // at so far and the end of those the detector takes one by one.
  uint64_t searchFrom_ = 0;
  uint64_t detectFrom_ = 0;
  uint64_t searched_ = 0;
  uint64_t exactUntil_ = 0;
  std::vector<std::complex<double>> region_;  // a packet's samples, carrier taken off
  uint64_t regionStart_ = 0;

  State state_ = State::searching;
  Detection detection_;
  double firstSymbol_ = 0.0;  // absolute, from the detection, then the estimate
  double carrier_ = 0.0;      // cycles a sample: the detector's, then refined
  double phase_ = 0.0;        // at the first symbol, of region_'s turned samples
  double gain_ = 0.0;
  double noise_ = 0.0;
  PacketHeader header_;
  FrameLayout layout_;
  PacketCounts counts_;
};

}  // namespace qfsync
