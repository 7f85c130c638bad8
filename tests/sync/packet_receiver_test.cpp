/*
 * Runs the packet receiver end to end: frames are joined into one stream of symbols, put through a
 * synthetic channel, fed in and compared with what was sent. Most tests let packetStream build the
 * stream and note the true values, while those that need special frames use the framer directly.
 * Packets come out of receive() as the samples go in, and finish() must follow the last call to
 * collect those still held back. The random generators start from fixed seeds, so a failure
 * repeats on the next run. The later tests cover refused settings, noise alone and input that is
 * not finite.
 */
#include "sync/packet_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "sync/framer.h"
#include "tests/receiver/model_fixture.h"
#include "tests/sync/synthetic_signal.h"

namespace qfsync {
namespace {

// What truly went into the stream for one packet, to hold against the receiver's report.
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

// One generator draws the gaps and the bytes in turn, so the same seed gives the same stream, and
// changing the order of the draws changes all that follows.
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
  // The first packet too has silence before it, at least 20 symbols.
  symbols.resize(static_cast<size_t>(gap(generator)));
  for (size_t p = 0; p < packets; ++p) {
    // Numbering from 1000 gives each packet of a stream its own sequence number, so packets out of
    // order would show.
    SentPacket packet{{}, static_cast<uint16_t>(1000 + p), 0.0};
    for (size_t i = 0; i < bytes; ++i)
      packet.payload.push_back(static_cast<uint8_t>(byte(generator)));
    // Must be worked out before the frame is appended, while the size is still the index of its
    // first symbol. With a delay of 17.6, 50 symbols ahead, 4 samples a symbol and a ratio of
    // 1.0003, it is 17.6 + 200.06 = 217.66.
    packet.firstSymbol = channel.delay + static_cast<double>(symbols.size()) *
                                             channel.samplesPerSymbol * channel.clockRatio;
    const std::vector<std::complex<double>> frame =
        framer.frame(packet.payload, packet.sequence, constellation);
    symbols.insert(symbols.end(), frame.begin(), frame.end());
    // Growing the vector adds zero symbols, which are the silence after the packet.
    symbols.resize(symbols.size() + static_cast<size_t>(gap(generator)));
    stream.sent.push_back(std::move(packet));
  }
  qftest::Impairments impaired = channel;
  // The alphabet's own mean power is given. The mean over this stream would come out lower because
  // of the zero symbols in the gaps.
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
    // A size is at least 1, so the loop always moves on, and the last piece is cut to what is
    // left.
    const size_t count = std::min(size(generator), samples.size() - at);
    for (ReceivedPacket& packet : receiver.receive(samples.subspan(at, count))) {
      found.push_back(std::move(packet));
    }
    at += count;
  }
  // A packet near the end of the stream may come out only here, so leaving this out could lose the
  // last one.
  for (ReceivedPacket& packet : receiver.finish()) found.push_back(std::move(packet));
  return found;
}

// One cell of the grid of impairments: the alphabet, the samples a symbol, and the channel.
struct GridCell {
  const char* name;
  int points;  // 4 for QPSK, 16 for 16-QAM
  int samplesPerSymbol;
  // In cycles per sample, as the phase expected in the grid test shows.
  double carrier;
  // The true symbol period over the nominal one: 1.001 at 4 samples a symbol means 4.004 samples.
  double clockRatio;
  double esn0Db;
  // Data symbols between pilots, 0 for none.
  size_t pilotSpacing;
};

class PacketGridTest : public testing::TestWithParam<GridCell> {};

// Every packet is found and passes its CRC at a moderate Es/N0, whatever the gain, delay,
// phase, carrier and clock; the estimates are near the channel's.
TEST_P(PacketGridTest, EveryPacketPassesItsCrc) {
  const GridCell& cell = GetParam();
  const Constellation alphabet = cell.points == 4 ? psk(4) : squareQam(cell.points);
  PacketReceiverSettings settings;
  settings.samplesPerSymbol = cell.samplesPerSymbol;
  settings.format.pilotSpacing = cell.pilotSpacing;
  // The seed comes from the cell's own numbers, so cells draw different gains, delays and phases,
  // yet a cell gets the same ones on each run. The clean QPSK cell, for example, starts from 4 *
  // 1000 + 4 = 4004.
  std::mt19937_64 generator(static_cast<uint64_t>(cell.samplesPerSymbol * 1000 + cell.points) +
                            static_cast<uint64_t>(cell.carrier * 1e6));
  const qftest::Impairments channel = qftest::randomImpairments(
      generator, cell.samplesPerSymbol, cell.carrier, cell.clockRatio, cell.esn0Db, 1000.0);
  const PacketStream stream = packetStream(alphabet, settings.format, channel, 6, 100, generator());
  PacketReceiver receiver(settings, alphabet);
  const std::vector<ReceivedPacket> found =
      receiveInPieces(receiver, stream.samples, generator(), 3000);
  // Stops the test on a wrong count, because the loop pairs the packets by index.
  ASSERT_EQ(found.size(), stream.sent.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_TRUE(found[i].crcOk) << "packet " << i;
    EXPECT_EQ(found[i].payload, stream.sent[i].payload) << "packet " << i;
    EXPECT_EQ(found[i].sequence, stream.sent[i].sequence);
    EXPECT_NEAR(found[i].firstSymbol, stream.sent[i].firstSymbol, 0.1 * cell.samplesPerSymbol);
    // The limit is 2e-4 cycles per symbol, turned into cycles per sample: 5e-5 at 4 samples a
    // symbol.
    EXPECT_NEAR(found[i].carrierOffset, cell.carrier, 2e-4 / cell.samplesPerSymbol);
    EXPECT_NEAR(found[i].gain / channel.gain, 1.0, 0.05);
    // A clock ratio of 1.001 is off by more than three times this limit, so in those cells a
    // receiver that merely reported the nominal period would fail.
    EXPECT_NEAR(found[i].symbolPeriod / (cell.samplesPerSymbol * cell.clockRatio), 1.0, 3e-4);
    EXPECT_NEAR(found[i].snrDb, cell.esn0Db, 1.5);
    // The carrier's phase at the first symbol's instant.
    const double expected =
        channel.phase + 2.0 * std::numbers::pi * cell.carrier * stream.sent[i].firstSymbol;
    // The expected phase runs through many turns, so the difference is wrapped to within half a
    // turn before it is compared. No allowance is made for the alphabet's symmetry: a quarter turn
    // off would be an error of 1.57 and fail.
    EXPECT_NEAR(std::remainder(found[i].phase - expected, 2.0 * std::numbers::pi), 0.0, 0.1);
  }
  // Shows that no false detection on the way was dropped silently at its header.
  EXPECT_EQ(receiver.counts().headerFailures, 0u);
}

// The same carrier weighs more at a higher rate: 1e-2 turns the signal by 0.04 of a cycle per
// symbol at 4 samples, but by 0.08, about 29 degrees, at 8. The 16-QAM cells get 8 dB more because
// their points lie closer together.
INSTANTIATE_TEST_SUITE_P(Impairments, PacketGridTest,
                         testing::Values(GridCell{"qpsk4_clean", 4, 4, 0.0, 1.0, 14.0, 0},
                                         GridCell{"qpsk4_far", 4, 4, 1e-2, 1.001, 14.0, 0},
                                         GridCell{"qpsk8_mid", 4, 8, 5e-3, 1.0001, 14.0, 0},
                                         GridCell{"qpsk8_far", 4, 8, 1e-2, 1.001, 14.0, 0},
                                         GridCell{"qpsk2_near", 4, 2, 1e-3, 1.0001, 14.0, 0},
                                         GridCell{"qam16_4_pilots", 16, 4, 1e-2, 1.001, 22.0, 32},
                                         GridCell{"qam16_8_pilots", 16, 8, 5e-3, 1.0001, 22.0, 32},
                                         GridCell{"qam16_8_far", 16, 8, 1e-2, 1.001, 22.0, 0}),
                         [](const testing::TestParamInfo<GridCell>& cell) {
                           // The name becomes part of the test's name, where only letters, digits
                           // and underscores are allowed.
                           return std::string(cell.param.name);
                         });

// A fixed channel with all its offsets at once. The delay falls between samples and the carrier is
// negative, which the grid's cells do not cover.
qftest::Impairments moderateChannel(int samplesPerSymbol) {
  qftest::Impairments channel;
  channel.samplesPerSymbol = samplesPerSymbol;
  channel.delay = 17.6;
  channel.clockRatio = 1.0003;
  channel.carrier = -4e-3;
  channel.phase = 2.0;
  channel.gain = 3.0;
  channel.esn0Db = 15.0;
  return channel;
}

// However the stream is cut into calls, down to a few samples a call, the same packets come
// out with the same estimates.
TEST(PacketReceiverTest, CallSizesDoNotChangeWhatIsReceived) {
  const Constellation qpsk = psk(4);
  PacketReceiverSettings settings;
  const PacketStream stream = packetStream(qpsk, settings.format, moderateChannel(4), 3, 30, 11);
  PacketReceiver whole(settings, qpsk);
  std::vector<ReceivedPacket> once = whole.receive(stream.samples);
  for (ReceivedPacket& packet : whole.finish()) once.push_back(std::move(packet));
  PacketReceiver pieces(settings, qpsk);
  // Calls of 1 to 7 samples are shorter than two symbols, so the preamble, the header and the
  // payload are all split across calls.
  const std::vector<ReceivedPacket> cut = receiveInPieces(pieces, stream.samples, 5, 7);
  ASSERT_EQ(once.size(), 3u);
  ASSERT_EQ(cut.size(), once.size());
  for (size_t i = 0; i < once.size(); ++i) {
    EXPECT_TRUE(once[i].crcOk);
    EXPECT_EQ(cut[i].payload, once[i].payload);
    // The estimates are compared exactly, without a tolerance: where a call ends must not change
    // the arithmetic at all, not even its rounding.
    EXPECT_EQ(cut[i].start, once[i].start);
    EXPECT_EQ(cut[i].firstSymbol, once[i].firstSymbol);
    EXPECT_EQ(cut[i].carrierOffset, once[i].carrierOffset);
    EXPECT_EQ(cut[i].evm, once[i].evm);
  }
}

// A capture that begins inside a packet (in its preamble, its header or its payload) gives
// every packet after it, and nothing wrong for the one cut.
TEST(PacketReceiverTest, CaptureStartingInsideAPacketFindsTheNextOnes) {
  const Constellation qpsk = psk(4);
  PacketReceiverSettings settings;
  const qftest::Impairments channel = moderateChannel(4);
  const PacketStream stream = packetStream(qpsk, settings.format, channel, 3, 60, 12);
  // Into the preamble (a third and two thirds of it), the header and the payload.
  for (double symbols : {40.0, 90.0, 170.0, 300.0}) {
    // The clock ratio is left out here, since over 300 symbols it shifts the cut by only 0.36 of a
    // sample.
    const size_t cut = static_cast<size_t>(stream.sent[0].firstSymbol + symbols * 4.0);
    PacketReceiver receiver(settings, qpsk);
    const std::vector<ReceivedPacket> found = receiveInPieces(
        receiver, std::span(stream.samples).subspan(cut), static_cast<uint64_t>(symbols), 4000);
    ASSERT_GE(found.size(), 2u) << symbols;
    ASSERT_LE(found.size(), 3u) << symbols;
    // The cut packet may or may not be reported. If only two packets came out, skipped is 1 and
    // found[0] is held against sent[1].
    const size_t skipped = 3 - found.size();
    for (size_t i = 0; i < found.size(); ++i) {
      // A report of the cut packet with a failing CRC is accepted. What must not happen is a
      // passing CRC on the wrong bytes.
      if (!found[i].crcOk) continue;
      EXPECT_EQ(found[i].payload, stream.sent[i + skipped].payload) << symbols;
    }
    EXPECT_TRUE(found.back().crcOk);
    EXPECT_TRUE(found[found.size() - 2].crcOk);
    // The receiver counts instants from the first sample it was given, so the cut is added to get
    // back to the full stream's scale.
    EXPECT_NEAR(found.back().firstSymbol + static_cast<double>(cut), stream.sent[2].firstSymbol,
                0.3);
  }
}

// Noise alone, at any level, finds nothing in a long run.
TEST(PacketReceiverTest, NoiseAloneFindsNoPreamble) {
  for (int samplesPerSymbol : {2, 4, 8}) {
    PacketReceiverSettings settings;
    settings.samplesPerSymbol = samplesPerSymbol;
    PacketReceiver receiver(settings, psk(4));
    std::mt19937_64 generator(static_cast<uint64_t>(samplesPerSymbol));
    // The noise level changes with the rate, from 0.02 to 0.08, so detection cannot hang on one
    // absolute level.
    std::normal_distribution<double> normal(0.0, 0.01 * samplesPerSymbol);
    std::vector<std::complex<double>> noise(100000);
    // Ten blocks of 100,000 samples go into one receiver as a continuous stream, so state carried
    // from call to call is tested as well.
    for (int block = 0; block < 10; ++block) {
      for (std::complex<double>& sample : noise) sample = {normal(generator), normal(generator)};
      EXPECT_TRUE(receiver.receive(noise).empty());
    }
    EXPECT_TRUE(receiver.finish().empty());
    // An empty result alone would not prove this, because a detection whose header then failed
    // gives no packet but is still counted.
    EXPECT_EQ(receiver.counts().detections, 0u) << samplesPerSymbol;
    EXPECT_EQ(receiver.samplesTaken(), 1000000u);
  }
}

// A payload changed after its CRC was made is given with its CRC failing; the packet after
// it is unharmed.
TEST(PacketReceiverTest, DamagedPayloadFailsItsCrc) {
  const Constellation qpsk = psk(4);
  PacketReceiverSettings settings;
  const Framer framer(settings.format, 2, 1.0);
  const std::vector<uint8_t> payload(20, 0x5A);
  std::vector<std::complex<double>> symbols(50);
  for (int p = 0; p < 2; ++p) {
    std::vector<std::complex<double>> frame = framer.frame(payload, 7, qpsk);
    // Negating a symbol after the frame was made leaves the CRC as it was. The preamble and header
    // stay whole, so the packet is still found and its length read. The 20 bytes fill 80 QPSK
    // symbols, so offset 10 falls in the bytes themselves and not in the CRC behind them.
    if (p == 0) frame[framer.format().preambleSymbols + HEADER_SYMBOLS + 10] *= -1.0;
    symbols.insert(symbols.end(), frame.begin(), frame.end());
    symbols.resize(symbols.size() + 50);
  }
  const qftest::Impairments channel = moderateChannel(4);
  PacketReceiver receiver(settings, qpsk);
  std::vector<ReceivedPacket> found = receiver.receive(
      qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel)));
  for (ReceivedPacket& packet : receiver.finish()) found.push_back(std::move(packet));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_FALSE(found[0].crcOk);
  EXPECT_NE(found[0].payload, payload);
  EXPECT_TRUE(found[1].crcOk);
  EXPECT_EQ(found[1].payload, payload);
  EXPECT_EQ(receiver.counts().crcFailures, 1u);

  // A receiver that takes shorter payloads counts both headers as failed.
  PacketReceiverSettings shorter = settings;
  // One byte less than what is sent. The length is judged at the header, so even the undamaged
  // second packet is not given.
  shorter.maxPayloadBytes = 19;
  PacketReceiver strict(shorter, qpsk);
  EXPECT_TRUE(
      strict
          .receive(qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel)))
          .empty());
  EXPECT_TRUE(strict.finish().empty());
  EXPECT_EQ(strict.counts().headerFailures, 2u);
}

// An empty payload (its CRC alone) and a long one (2000 bytes of 16-QAM, with pilots, under a
// clock offset that moves its last symbol four symbols) both come back.
TEST(PacketReceiverTest, EmptyAndLongPayloadsComeBack) {
  const Constellation qam = squareQam(16);
  PacketReceiverSettings settings;
  settings.format.pilotSpacing = 64;
  const Framer framer(settings.format, qam.bitsPerSymbol(), qam.meanPower());
  std::vector<uint8_t> longPayload(2000);
  // The product wraps at 256: i = 37 gives 259, stored as 3. As 7 is odd, all 256 byte values
  // occur before the pattern repeats.
  for (size_t i = 0; i < longPayload.size(); ++i) longPayload[i] = static_cast<uint8_t>(i * 7);
  std::vector<std::complex<double>> symbols(40);
  for (const std::vector<uint8_t>& payload : {std::vector<uint8_t>{}, longPayload}) {
    const std::vector<std::complex<double>> frame = framer.frame(payload, 1, qam);
    symbols.insert(symbols.end(), frame.begin(), frame.end());
    symbols.resize(symbols.size() + 40);
  }
  qftest::Impairments channel = moderateChannel(4);
  // The long payload and its CRC make 4008 data symbols, with 63 pilots among them. At 0.1% the
  // clock drifts by about 4.07 symbols over these, so timing taken from the preamble alone would
  // slide onto neighbouring symbols.
  channel.clockRatio = 1.001;
  channel.carrier = 8e-3;
  channel.esn0Db = 24.0;
  PacketReceiver receiver(settings, qam);
  const std::vector<ReceivedPacket> found = receiveInPieces(
      receiver, qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel)), 21,
      20000);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].crcOk);
  EXPECT_TRUE(found[0].payload.empty());
  EXPECT_TRUE(found[1].crcOk);
  EXPECT_EQ(found[1].payload, longPayload);
}

// Samples that are not numbers count as silence: the packets around them are unharmed.
TEST(PacketReceiverTest, SamplesThatAreNotNumbersCountAsSilence) {
  const Constellation qpsk = psk(4);
  PacketReceiverSettings settings;
  PacketStream stream = packetStream(qpsk, settings.format, moderateChannel(4), 2, 30, 13);
  // Between the packets, and one value inside the first packet's payload.
  const size_t between = static_cast<size_t>(stream.sent[1].firstSymbol) - 40;
  for (size_t i = between; i < between + 10; ++i) stream.samples[i] = {std::nan(""), 1.0};
  stream.samples[static_cast<size_t>(stream.sent[0].firstSymbol) + 1200] = {
      std::numeric_limits<double>::infinity(), 0.0};
  PacketReceiver receiver(settings, qpsk);
  std::vector<ReceivedPacket> found = receiver.receive(stream.samples);
  for (ReceivedPacket& packet : receiver.finish()) found.push_back(std::move(packet));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].crcOk);
  EXPECT_TRUE(found[1].crcOk);
  // A single value that is not finite would stay in any sum it entered, so a finite estimate shows
  // that it was kept out.
  EXPECT_TRUE(std::isfinite(found[0].snrDb));
}

// The payload's symbols made by the block from the user's model come back through the
// receiver built from the same model's alphabet.
TEST(PacketReceiverTest, BlockMadePayloadComesBack) {
  const qftest::StartedModel started =
      qftest::startedModel({{"scheme", "qam"}, {"m-ary", "16"}, {"power-type", "peak"}});
  // With this power type the mean power need not be 1, so the alphabet's own value is handed to
  // both the framer and the channel.
  const Constellation alphabet = Constellation::ofModel(*started.model);
  PacketReceiverSettings settings;
  settings.format.pilotSpacing = 16;
  const Framer framer(settings.format, alphabet.bitsPerSymbol(), alphabet.meanPower());
  // Maps bits to symbols by stepping the model once for each four bits. The count must be a
  // multiple of four: here 7 payload bytes and 4 of CRC give 88 bits, or 22 symbols.
  const auto throughBlock = [&started](std::span<const uint8_t> bits) {
    std::vector<std::complex<double>> symbols;
    std::vector<double> input(4);
    for (size_t first = 0; first < bits.size(); first += 4) {
      for (size_t i = 0; i < 4; ++i) input[i] = bits[first + i];
      const std::span<const double> out = started.model->step(true, input);
      symbols.emplace_back(out[0], out[1]);
    }
    return symbols;
  };
  const std::vector<uint8_t> payload{'q', 'u', 'a', 'r', 'n', 'e', 'l'};
  std::vector<std::complex<double>> symbols(30);
  // The mapping function takes the place of a constellation, so the block makes only the payload's
  // data symbols and the framer adds the rest.
  const std::vector<std::complex<double>> frame = framer.frame(payload, 77, throughBlock);
  symbols.insert(symbols.end(), frame.begin(), frame.end());
  symbols.resize(symbols.size() + 30);
  qftest::Impairments channel = moderateChannel(4);
  channel.esn0Db = 25.0;
  channel.symbolPower = alphabet.meanPower();
  PacketReceiver receiver(settings, alphabet);
  std::vector<ReceivedPacket> found = receiver.receive(
      qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel)));
  for (ReceivedPacket& packet : receiver.finish()) found.push_back(std::move(packet));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].crcOk);
  EXPECT_EQ(found[0].payload, payload);
  EXPECT_EQ(found[0].sequence, 77);
}

TEST(PacketReceiverTest, RefusesSettingsItCannotWorkWith) {
  // Gives the text of the refusal, or an empty string if the receiver could be built, so that the
  // wording is checked along with the refusal.
  const auto problem = [](const PacketReceiverSettings& settings) {
    try {
      PacketReceiver receiver(settings, psk(4));
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  PacketReceiverSettings settings;
  settings.samplesPerSymbol = 1;
  EXPECT_EQ(problem(settings), "synchronisation needs at least 2 samples a symbol, not 1");
  // Back to the defaults before each case, so that only one setting is wrong at a time and the
  // message can only be about that one.
  settings = {};
  settings.format.preambleSymbols = 32;
  EXPECT_EQ(problem(settings), "preamble symbols must be 64 to 1023, not 32");
  settings = {};
  // The upper limit itself is excluded.
  settings.threshold = 1.0;
  EXPECT_EQ(problem(settings), "a detection threshold must be above 0 and below 1");
  settings = {};
  settings.tracking.carrierBandwidth = 0.5;
  EXPECT_EQ(problem(settings), "a loop bandwidth must be above 0 and at most 0.25, not 0.5");
  EXPECT_EQ(problem({}), "");
}

// A growing std::vector moves its elements only if the move cannot throw or they cannot be copied,
// so this keeps a receiver cheap to hold in one.
static_assert(std::is_nothrow_move_constructible_v<PacketReceiver>);
static_assert(std::is_move_assignable_v<PacketReceiver>);

// Interleaved pairs are taken as complex samples; an odd count is refused.
TEST(PacketReceiverTest, InterleavedSamplesNeedPairs) {
  PacketReceiver receiver(PacketReceiverSettings{}, psk(4));
  const std::vector<double> odd(5, 0.0);
  EXPECT_THROW(receiver.receive(std::span<const double>(odd)), std::invalid_argument);
  const std::vector<double> even(6, 0.0);
  EXPECT_TRUE(receiver.receive(std::span<const double>(even)).empty());
  // Six values are three samples. The five refused before them left the count untouched.
  EXPECT_EQ(receiver.samplesTaken(), 3u);
}

}  // namespace
}  // namespace qfsync
