// The packet chains under the front ends: the block makes the payload's symbols, and the
// receiver built from the same model takes the packets back through the channel's
// impairments, in calls of any size, from a capture that starts anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "chain/packet_receiver.h"
#include "chain/packet_transmitter.h"
#include "channel/channel.h"
#include "tests/chain/shaped_model_fixture.h"

namespace {

using Samples = std::vector<std::complex<double>>;

// Both ends of a chain are built from one Link, each compiling a model of its own from the same
// options. They share no state, so a packet gets across only if the options and the format alone
// are enough for the receiver.
struct Link {
  qftest::OptionTexts options;
  qfsync::PacketFormat format;
};

using qftest::rrc;
using qftest::Shaped;

// The compiled model is moved into the transmitter, which owns it from here on. The pulse is left
// to compileShaped's default, and the first test below needs that to be the pulse of rrc().
qfchain::PacketTransmitter transmitterOf(const Link& link) {
  Shaped shaped = qftest::compileShaped(link.options);
  return qfchain::PacketTransmitter(std::move(shaped.model), shaped.shaping, link.format);
}

// The model is started before the receiver is made from it. The shaped pair is local and goes out
// of scope on return, so the receiver has to keep for itself what it needs from the model.
qfsync::PacketReceiver receiverOf(const Link& link) {
  Shaped shaped = qftest::compileShaped(link.options);
  shaped.model->start();
  qfchain::PacketReception reception;
  reception.format = link.format;
  return qfchain::packetReceiver(*shaped.model, shaped.shaping, reception);
}

// The engine's sequence is fixed by the standard, so a seed gives the same bytes on each run and
// platform. A byte takes the low eight bits of one whole draw.
std::vector<std::vector<uint8_t>> randomPayloads(size_t count, size_t bytes, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::vector<uint8_t>> payloads(count, std::vector<uint8_t>(bytes));
  for (auto& payload : payloads) {
    for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
  }
  return payloads;
}

// The packets `gap` samples apart, with silence before the first.
Samples send(qfchain::PacketTransmitter& transmitter,
             const std::vector<std::vector<uint8_t>>& payloads, size_t gap) {
  // The vector starts as `gap` zero samples and grows by a packet and another gap each time, so
  // silence also follows the last packet. With a gap of 400 the first packet begins at sample 400
  // and the second at 400 + its length + 400. A packet's index is its sequence number, which the
  // tests compare on arrival.
  Samples stream(gap);
  for (size_t i = 0; i < payloads.size(); ++i) {
    const Samples packet = transmitter.packet(payloads[i], static_cast<uint16_t>(i));
    stream.insert(stream.end(), packet.begin(), packet.end());
    stream.resize(stream.size() + gap);
  }
  return stream;
}

// A new channel is made for each call, so equal settings, seed included, give a repeatable result.
// finish comes after the whole input and adds to the same output vector.
Samples through(const qfchannel::ChannelSettings& settings, const Samples& input) {
  qfchannel::Channel channel(settings);
  Samples output;
  channel.process(input, output);
  channel.finish(output);
  return output;
}

// Everything the receiver gives for the samples cut into calls of random sizes up to `most`.
std::vector<qfsync::ReceivedPacket> receiveInPieces(qfsync::PacketReceiver& receiver,
                                                    const Samples& samples, size_t most,
                                                    uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<qfsync::ReceivedPacket> found;
  for (size_t first = 0; first < samples.size();) {
    // The length is drawn from 1 to `most`, never 0, so the loop moves forward on each pass, and
    // the minimum keeps the last piece inside the samples. The explicit size_t is there because
    // the engine's result type need not be the same type.
    const size_t count = std::min<size_t>(1 + random() % most, samples.size() - first);
    const auto packets = receiver.receive(std::span(samples).subspan(first, count));
    found.insert(found.end(), packets.begin(), packets.end());
    first += count;
  }
  // A packet may be completed only by the end of the stream, so what finish returns is appended
  // after the packets of the calls.
  const auto last = receiver.finish();
  found.insert(found.end(), last.begin(), last.end());
  return found;
}

const qftest::OptionTexts QPSK = {{"scheme", "psk"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}};
// Several tests rely on these sample rates: the mid-packet cut below, for one, counts four samples
// to a QPSK symbol.
const qftest::OptionTexts QAM16 = {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "8"}};

TEST(PacketTransmitter, ThePayloadsSymbolsAreTheBlocksShapedWholeFromRest) {
  // A rotated alphabet with binary labels: the block's own mapping, not a stock one.
  const Link link{{{"scheme", "psk"},
                   {"m-ary", "8"},
                   {"ordering", "binary"},
                   {"phase-offset", "0.3"},
                   {"samples-per-symbol", "4"}},
                  {.preambleSymbols = 64, .pilotSpacing = 8}};
  qfchain::PacketTransmitter transmitter = transmitterOf(link);
  const std::vector<uint8_t> payload = randomPayloads(1, 37, 5)[0];
  const Samples first = transmitter.packet(payload, 9);
  // The same symbols mapped by the block's table, shaped from rest with the tail.
  const Samples symbols = transmitter.framer().frame(payload, 9, transmitter.constellation());
  // The expected packet is built apart from the transmitter's own shaping: a new shaper starts
  // from rest, writes four samples for each symbol, and then its tail directly after them.
  qfshaping::PulseShaper shaper(rrc(), 4, qfshaping::Branches::joint);
  Samples expected(symbols.size() * 4 + shaper.tailSamples());
  // A complex array may be read as interleaved real and imaginary doubles, which is why the length
  // passed is twice the number of symbols.
  shaper.shape({reinterpret_cast<const double*>(symbols.data()), 2 * symbols.size()},
               reinterpret_cast<double*>(expected.data()));
  shaper.writeTail(reinterpret_cast<double*>(expected.data() + symbols.size() * 4));
  ASSERT_EQ(first.size(), expected.size());
  ASSERT_EQ(first.size(), transmitter.packetSamples(payload.size()));
  for (size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(std::abs(first[i] - expected[i]), 0, 1e-12);
  // What came before does not change a packet.
  EXPECT_EQ(transmitter.packet(payload, 9), first);
}

// Each entry departs in one respect from a setup the transmitter takes: the pulse, a differential
// scheme, an offset scheme, or integer input.
TEST(PacketTransmitter, RefusesWhatTheReceiverCannotTake) {
  const qfsync::PacketFormat format;
  const struct {
    qftest::OptionTexts options;
    qfshaping::Pulse pulse;
  } refused[] = {
      {QPSK, {}},  // the rectangular pulse
      {{{"scheme", "dpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}}, rrc()},
      {{{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}}, rrc()},
      {{{"scheme", "psk"}, {"m-ary", "4"}, {"input-type", "integer"}, {"samples-per-symbol", "4"}},
       rrc()},
  };
  for (const auto& c : refused) {
    // Compilation stays outside EXPECT_THROW, so the exception has to come from the transmitter's
    // constructor and not from the block refusing its options.
    Shaped shaped = qftest::compileShaped(c.options, c.pulse);
    EXPECT_THROW(qfchain::PacketTransmitter(std::move(shaped.model), shaped.shaping, format),
                 std::invalid_argument);
  }
}

TEST(PacketChain, PacketsComeBackThroughTheChannelsImpairmentsInCallsOfAnySize) {
  struct Case {
    const char* name;
    Link link;
    double carrier;
    double ppm;
    double linewidth;
    double noise;  // variance a sample
    // Besides: a weak echo, slow Rician fading, IQ imbalance and DC, as a radio meets them.
    bool echoFadingAndMixer = false;
  };
  const Case cases[] = {
      {"qpsk", {QPSK, {}}, 5e-3, 100.0, 1e-5, 0.05},
      {"qpsk-clock-1000ppm", {QPSK, {}}, -1e-2, -1000.0, 0.0, 0.02},
      {"16-qam-pilots", {QAM16, {.pilotSpacing = 32}}, 1e-3, 100.0, 1e-6, 0.004},
      {"qpsk-every-impairment", {QPSK, {}}, 2e-3, 50.0, 1e-6, 0.02, true},
      {"16-qam-every-impairment", {QAM16, {.pilotSpacing = 32}}, -1e-3, 50.0, 1e-7, 0.002, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qfchain::PacketTransmitter transmitter = transmitterOf(c.link);
    const auto payloads = randomPayloads(6, 120, 3);
    qfchannel::ChannelSettings settings;
    settings.carrier.frequency = c.carrier;
    settings.carrier.phase = 2.0;
    settings.clock.ppm = c.ppm;
    settings.clock.delay = 0.37;
    settings.phaseNoise.linewidth = c.linewidth;
    settings.noise.variance = c.noise;
    settings.seed = 17;
    if (c.echoFadingAndMixer) {
      // The echo has a tenth of the direct path's amplitude, so a hundredth of its power, and is
      // turned by one radian.
      settings.multipath.taps = {{0, 1.0}, {3, std::polar(0.1, 1.0)}};
      settings.multipath.fading = {qfchannel::FadingKind::rician, 2e-5, 10.0};
      settings.iq = {0.3, 2.0, {0.01, -0.01}};
    }
    const Samples received = through(settings, send(transmitter, payloads, 700));
    qfsync::PacketReceiver receiver = receiverOf(c.link);
    const auto found = receiveInPieces(receiver, received, 3000, 4);
    // This stops the case on a wrong count, because the loop uses the index of a found packet to
    // read payloads.
    ASSERT_EQ(found.size(), payloads.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(found[i].crcOk);
      EXPECT_EQ(found[i].payload, payloads[i]);
      EXPECT_EQ(found[i].sequence, i);
      // The smallest offset among the cases is 1e-3, five times the tolerance, so an estimate
      // stuck at zero or of the wrong sign fails.
      EXPECT_NEAR(found[i].carrierOffset, c.carrier, 2e-4);
    }
  }
}

// The one parameter goes to bt for a Gaussian pulse and to rolloff for the other shapes; the
// conditional yields the field itself, so it can be assigned to.
qfshaping::Pulse pulseOf(qfshaping::PulseShape shape, double parameter, int span) {
  qfshaping::Pulse pulse;
  pulse.shape = shape;
  (shape == qfshaping::PulseShape::gaussian ? pulse.bt : pulse.rolloff) = parameter;
  pulse.span = span;
  return pulse;
}

// No channel stands between the ends here, so a lost packet points to the pulse, the rate or the
// payload length. Within this test rrc names the enumerator, which hides the fixture's function of
// that name.
TEST(PacketChain, EveryPacketOfACleanSignalComesBackWhateverThePulse) {
  using enum qfshaping::PulseShape;
  const auto psk = [](const char* points, const char* sps) {
    return qftest::OptionTexts{{"scheme", "psk"}, {"m-ary", points}, {"samples-per-symbol", sps}};
  };
  const auto qam16 = [](const char* sps) {
    return qftest::OptionTexts{{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", sps}};
  };
  struct Case {
    const char* name;
    Link link;
    qfshaping::Pulse pulse;
    size_t bytes;
  };
  // Short pulses, whose ends fall off steeply, among the common ones.
  const Case cases[] = {
      {"qpsk-2-rrc-span-4", {psk("4", "2"), {.preambleSymbols = 64}}, pulseOf(rrc, 0.35, 4), 10},
      {"qpsk-2-rrc-span-2", {psk("4", "2"), {}}, pulseOf(rrc, 0.35, 2), 300},
      {"qpsk-4-rrc-span-2", {psk("4", "4"), {}}, pulseOf(rrc, 0.5, 2), 10},
      {"qpsk-8-rrc-span-2", {psk("4", "8"), {}}, pulseOf(rrc, 0.2, 2), 1},
      {"qpsk-4-rrc-span-4", {psk("4", "4"), {}}, pulseOf(rrc, 0.35, 4), 300},
      {"qpsk-3-rrc-span-3", {psk("4", "3"), {.preambleSymbols = 64}}, pulseOf(rrc, 0.35, 3), 10},
      {"8-psk-2-rrc-span-4", {psk("8", "2"), {}}, pulseOf(rrc, 0.35, 4), 300},
      {"16-qam-2-rrc-span-4-pilots",
       {qam16("2"), {.pilotSpacing = 32}},
       pulseOf(rrc, 0.35, 4),
       300},
      {"16-qam-8-rrc-span-16", {qam16("8"), {.preambleSymbols = 64}}, pulseOf(rrc, 0.2, 16), 10},
      {"qpsk-2-gaussian-0.3", {psk("4", "2"), {}}, pulseOf(gaussian, 0.3, 4), 10},
      {"16-qam-4-gaussian-0.5", {qam16("4"), {}}, pulseOf(gaussian, 0.5, 4), 300},
      {"qpsk-2-rc-span-4", {psk("4", "2"), {}}, pulseOf(rc, 0.35, 4), 10},
      // The raised cosine, already Nyquist, is not filtered again.
      {"16-qam-2-rc", {qam16("2"), {}}, pulseOf(rc, 0.2, 10), 300},
      {"16-qam-8-rc-span-2", {qam16("8"), {.preambleSymbols = 64}}, pulseOf(rc, 0.5, 2), 10},
      {"8-psk-3-rc-rolloff-1", {psk("8", "3"), {}}, pulseOf(rc, 1.0, 6), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ends are compiled here and not by transmitterOf and receiverOf, since those take no
    // pulse.
    Shaped sending = qftest::compileShaped(c.link.options, c.pulse);
    qfchain::PacketTransmitter transmitter(std::move(sending.model), sending.shaping,
                                           c.link.format);
    const auto payloads = randomPayloads(3, c.bytes, 6);
    const Samples stream = send(transmitter, payloads, 50);
    Shaped receiving = qftest::compileShaped(c.link.options, c.pulse);
    receiving.model->start();
    qfchain::PacketReception reception;
    reception.format = c.link.format;
    qfsync::PacketReceiver receiver =
        qfchain::packetReceiver(*receiving.model, receiving.shaping, reception);
    const auto found = receiveInPieces(receiver, stream, 4000, 5);
    ASSERT_EQ(found.size(), payloads.size());
    // Dividing by the nominal samples per symbol makes the tolerance relative: at 8 samples a
    // symbol, 1e-4 allows an error of 0.0008 samples.
    const double period = receiving.shaping->samplesPerSymbol;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_TRUE(found[i].crcOk) << "packet " << i;
      EXPECT_EQ(found[i].payload, payloads[i]);
      // The timing loop learns the clock it was sent at.
      EXPECT_NEAR(found[i].symbolPeriod / period, 1.0, 1e-4);
    }
  }
}

TEST(PacketChain, ACaptureThatStartsMidPacketGivesTheRestAndNoiseGivesNothing) {
  const Link link{QPSK, {}};
  qfchain::PacketTransmitter transmitter = transmitterOf(link);
  const auto payloads = randomPayloads(3, 200, 8);
  const Samples stream = send(transmitter, payloads, 400);
  // Cut into the first packet's preamble's end: its header and payload arrive without it.
  const size_t cut = 400 + 100 * 4;
  qfsync::PacketReceiver receiver = receiverOf(link);
  const auto found = receiveInPieces(
      receiver, Samples(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()), 5000, 1);
  // The first packet must be missing altogether, so the first one found is payload 1.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].payload, payloads[1]);
  EXPECT_EQ(found[1].payload, payloads[2]);
  // Starts count from the capture's first sample.
  const double second = 400.0 + static_cast<double>(transmitter.packetSamples(200)) + 400.0;
  // Adding the cut turns the receiver's count back into a position in the full stream. The two
  // samples allowed are half a symbol.
  EXPECT_NEAR(static_cast<double>(found[0].start + cut), second, 2.0);

  qfchannel::ChannelSettings noise;
  noise.noise.variance = 1.0;
  noise.seed = 3;
  // A new receiver starts its counts with the noise alone. The detections are checked besides the
  // packets, so a false detection that yields no packet fails the test too.
  qfsync::PacketReceiver listener = receiverOf(link);
  EXPECT_TRUE(receiveInPieces(listener, through(noise, Samples(400000)), 8192, 2).empty());
  EXPECT_EQ(listener.counts().detections, 0u);
}

}  // namespace
