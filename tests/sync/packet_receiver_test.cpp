#include "sync/packet_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "sync/framer.h"
#include "tests/sync/synthetic_signal.h"

namespace qfsync {
namespace {

struct SentPacket {
  std::vector<uint8_t> payload;
  uint16_t sequence;
  double firstSymbol;  // the first symbol's instant in the stream, samples
};

// A stream of packets with random payloads and gaps under the impairments.
struct PacketStream {
  std::vector<std::complex<double>> samples;
  std::vector<SentPacket> sent;
};

PacketStream packetStream(const Constellation& constellation, const PacketFormat& format,
                          const qftest::Impairments& channel, size_t packets, size_t bytes,
                          uint64_t seed) {
  std::mt19937_64 generator(seed);
  const Framer framer(format, constellation.bitsPerSymbol(), constellation.meanPower());
  std::vector<std::complex<double>> symbols;
  PacketStream stream;
  // Silence between packets as symbols of zero, so that one waveform carries them all.
  std::uniform_int_distribution<int> gap(20, 200);
  std::uniform_int_distribution<int> byte(0, 255);
  symbols.resize(static_cast<size_t>(gap(generator)));
  for (size_t p = 0; p < packets; ++p) {
    SentPacket packet{{}, static_cast<uint16_t>(1000 + p), 0.0};
    for (size_t i = 0; i < bytes; ++i)
      packet.payload.push_back(static_cast<uint8_t>(byte(generator)));
    packet.firstSymbol = channel.delay + static_cast<double>(symbols.size()) *
                                             channel.samplesPerSymbol * channel.clockRatio;
    const std::vector<std::complex<double>> frame =
        framer.frame(packet.payload, packet.sequence, constellation);
    symbols.insert(symbols.end(), frame.begin(), frame.end());
    symbols.resize(symbols.size() + static_cast<size_t>(gap(generator)));
    stream.sent.push_back(std::move(packet));
  }
  qftest::Impairments impaired = channel;
  impaired.symbolPower = constellation.meanPower();
  stream.samples = qftest::received(symbols, impaired, qftest::samplesFor(symbols.size(), channel));
  return stream;
}

// Feeds the samples in calls of random sizes.
std::vector<ReceivedPacket> receiveInPieces(PacketReceiver& receiver,
                                            std::span<const std::complex<double>> samples,
                                            uint64_t seed, size_t largest) {
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<size_t> size(1, largest);
  std::vector<ReceivedPacket> found;
  for (size_t at = 0; at < samples.size();) {
    const size_t count = std::min(size(generator), samples.size() - at);
    for (ReceivedPacket& packet : receiver.receive(samples.subspan(at, count))) {
      found.push_back(std::move(packet));
    }
    at += count;
  }
  for (ReceivedPacket& packet : receiver.finish()) found.push_back(std::move(packet));
  return found;
}

TEST(PacketReceiverTest, CleanPacketsComeBackWhole) {
  const Constellation qpsk = psk(4);
  PacketReceiverSettings settings;
  settings.samplesPerSymbol = 4;
  qftest::Impairments channel;
  channel.samplesPerSymbol = 4;
  channel.delay = 3.3;
  channel.carrier = 2e-3;
  channel.phase = 1.0;
  channel.gain = 0.3;
  channel.esn0Db = 30.0;
  const PacketStream stream = packetStream(qpsk, settings.format, channel, 5, 40, 7);
  PacketReceiver receiver(settings, qpsk);
  const std::vector<ReceivedPacket> found = receiveInPieces(receiver, stream.samples, 3, 5000);
  for (auto& f : found)
    std::printf("found %.3f crc %d cfo %.6g gain %.4f snr %.2f evm %.4f period %.5f m %.3f\n",
                f.firstSymbol, f.crcOk, f.carrierOffset, f.gain, f.snrDb, f.evm, f.symbolPeriod,
                f.detectionMetric);
  for (auto& p : stream.sent) std::printf("sent %.3f\n", p.firstSymbol);
  std::printf("counts %lu %lu %lu %lu\n", receiver.counts().detections,
              receiver.counts().headerFailures, receiver.counts().packets,
              receiver.counts().crcFailures);
  ASSERT_EQ(found.size(), stream.sent.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_TRUE(found[i].crcOk) << i;
    EXPECT_EQ(found[i].payload, stream.sent[i].payload) << i;
    EXPECT_EQ(found[i].sequence, stream.sent[i].sequence);
    EXPECT_NEAR(found[i].firstSymbol, stream.sent[i].firstSymbol, 0.05);
    EXPECT_NEAR(found[i].carrierOffset, channel.carrier, 1e-5);
    EXPECT_NEAR(found[i].gain, channel.gain, 0.01);
    EXPECT_GT(found[i].snrDb, 25.0);
    std::printf("%zu start %.3f/%.3f cfo %.6g gain %.4f phase %.3f snr %.2f evm %.4f period %.5f\n",
                i, found[i].firstSymbol, stream.sent[i].firstSymbol, found[i].carrierOffset,
                found[i].gain, found[i].phase, found[i].snrDb, found[i].evm, found[i].symbolPeriod);
  }
}

}  // namespace
}  // namespace qfsync
