/*
 * Checks the parts a packet is made of, from the bottom up: checksums, the Golay code, the header,
 * the known symbols, the frame's layout and assembly, and then the alphabets and the matched
 * filter that carry the symbols. The tests feed hand-made input straight into one part at a time,
 * with no noise, so a failure points at that part and not at reception as a whole. They share no
 * state and can run in any order. Inputs just outside a limit are used to pin down what is
 * refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "shaping/pulse_taps.h"
#include "sync/constellation.h"
#include "sync/crc.h"
#include "sync/fractional_matched_filter.h"
#include "sync/framer.h"
#include "sync/golay_code.h"
#include "sync/packet_format.h"
#include "sync/packet_header.h"
#include "sync/preamble.h"
#include "tests/receiver/model_fixture.h"

namespace qfsync {
namespace {

// A view of a literal leaves out the terminating zero, so "123456789" gives the nine bytes that
// the standard check values are defined on.
std::vector<uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(CrcTest, ChecksMatchTheirStandardCheckValues) {
  EXPECT_EQ(crc32(bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc16(bytesOf("123456789")), 0x29B1u);
  // With no bytes, the CRC-32's initial and final inversions cancel and leave zero.
  EXPECT_EQ(crc32({}), 0u);
}

TEST(GolayCodeTest, WordsAreAtLeastEightBitsApart) {
  // A linear code's distance is its lightest nonzero word's weight.
  int lightest = GOLAY_CODE_BITS;
  // Starts at 1 because the zero word has weight 0 and would hide the lightest word that counts.
  for (uint32_t data = 1; data < (1u << GOLAY_DATA_BITS); ++data) {
    lightest = std::min(lightest, std::popcount(golayEncode(data)));
  }
  EXPECT_EQ(lightest, 8);
}

TEST(GolayCodeTest, SoftDecodingMendsThreeWrongBitsAndWeakOnes) {
  const GolayDecoder decoder;
  for (uint32_t data : {0u, 1u, 0xABCu, 0xFFFu, 0x5A5u}) {
    const uint32_t word = golayEncode(data);
    std::array<double, GOLAY_CODE_BITS> soft{};
    for (int i = 0; i < GOLAY_CODE_BITS; ++i) {
      // Bits go out most significant first, a 1 as -1 and a 0 as +1, so a value's sign is the
      // decision and its size the confidence.
      soft[static_cast<size_t>(i)] = ((word >> (GOLAY_CODE_BITS - 1 - i)) & 1U) ? -1.0 : 1.0;
    }
    // Three bits flipped outright, two more barely right.
    for (size_t i : {0u, 7u, 19u}) soft[i] = -soft[i];
    for (size_t i : {3u, 11u}) soft[i] *= 0.05;
    // The nearest rival differs in 8 places. If those take in the three flipped bits, the two weak
    // ones and three sound ones, they sum to -3 + 2 * 0.05 + 3 = 0.1, still in favour of the word
    // sent.
    EXPECT_EQ(decoder.decode(soft), data);
  }
}

TEST(PacketHeaderTest, HeaderComesBackAndRefusesDamage) {
  const HeaderDecoder decoder;
  for (PacketHeader header :
       {PacketHeader{0, 0}, PacketHeader{65535, 65535}, PacketHeader{1500, 42}}) {
    std::vector<double> symbols = headerSymbols(header);
    ASSERT_EQ(symbols.size(), HEADER_SYMBOLS);
    for (double& symbol : symbols) symbol *= 0.3;  // any positive scale
    const std::optional<PacketHeader> back = decoder.decode(symbols);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->length, header.length);
    EXPECT_EQ(back->sequence, header.sequence);
  }
  // A whole word turned over decodes to another word, which the CRC-16 refuses.
  std::vector<double> symbols = headerSymbols({100, 5});
  // The 96 symbols are four words of 24, and this turns over the second. The extended Golay code
  // contains the all-ones word, so a complemented word is itself valid and the Golay decoder has
  // nothing to mend.
  for (size_t i = 24; i < 48; ++i) symbols[i] = -symbols[i];
  EXPECT_FALSE(decoder.decode(symbols));
  EXPECT_THROW(decoder.decode(std::span(symbols).first(95)), std::invalid_argument);
}

TEST(PreambleTest, KnownSymbolsHaveASharpAutocorrelation) {
  const std::vector<std::complex<double>> known = knownSymbols(128);
  // Both the symbols and the neighbours' products that the detector correlates.
  std::vector<std::complex<double>> products;
  // A carrier offset turns the symbols by an ever larger angle, but turns each neighbours' product
  // by the same one, so a correlation of products keeps its magnitude. That is why the products
  // need low sidelobes as well.
  for (size_t k = 1; k < known.size(); ++k) products.push_back(known[k] * std::conj(known[k - 1]));
  const std::vector<std::complex<double>>* sequences[] = {&known, &products};
  for (const std::vector<std::complex<double>>* sequence : sequences) {
    const size_t n = sequence->size();
    double peak = 0.0;
    for (const std::complex<double>& symbol : *sequence) peak += std::norm(symbol);
    double sidelobe = 0.0;
    // Lag 0 is the peak itself. Only the overlap is summed, n - lag terms, as when the sequence
    // arrives after silence.
    for (size_t lag = 1; lag < n; ++lag) {
      std::complex<double> sum{0.0, 0.0};
      for (size_t k = lag; k < n; ++k) sum += (*sequence)[k] * std::conj((*sequence)[k - lag]);
      sidelobe = std::max(sidelobe, std::abs(sum));
    }
    EXPECT_LT(sidelobe / peak, 0.2);
  }
  EXPECT_NEAR(std::norm(known[5]), 1.0, 1e-12);
  EXPECT_THROW(knownSymbols(MAX_KNOWN_SYMBOLS + 1), std::invalid_argument);
}

TEST(FrameLayoutTest, PilotsFollowEveryGroupAndTheLast) {
  const PacketFormat format{64, 4};
  // 2 bytes and the CRC: 48 bits, 24 QPSK symbols, 6 groups of 4 each with its pilot.
  const FrameLayout even = frameLayout(format, 2, 2);
  EXPECT_EQ(even.dataSymbols, 24u);
  EXPECT_EQ(even.pilots, 6u);
  // The last 30 are the 24 data symbols and their 6 pilots.
  EXPECT_EQ(even.total(), 64u + 96u + 30u);
  // 1 byte: 40 bits, 14 symbols of 3 bits (2 filling), groups 4, 4, 4, 2.
  const FrameLayout odd = frameLayout(format, 1, 3);
  EXPECT_EQ(odd.dataSymbols, 14u);
  EXPECT_EQ(odd.pilots, 4u);
  std::vector<size_t> pilots;
  for (size_t i = 0; i < odd.payloadSymbols(); ++i) {
    if (odd.isPilot(i)) pilots.push_back(i);
  }
  // Data fills 0-3, 5-8, 10-13 and 15-16, so the short last group still ends in a pilot, at 17.
  EXPECT_EQ(pilots, (std::vector<size_t>{4, 9, 14, 17}));
  // Pilots are numbered from 0 in order of position, so the fourth is number 3.
  EXPECT_EQ(odd.pilotNumber(17), 3u);
  EXPECT_EQ(frameLayout({64, 0}, 1, 3).pilots, 0u);
}

TEST(FrameLayoutTest, RefusesFormatsThatCannotWork) {
  // formatProblem gives a text only when there is something to refuse. 63 lies just below the
  // range, while 1023 and a spacing of 4, accepted below, lie on its edges.
  EXPECT_EQ(*formatProblem({63, 0}), "preamble symbols must be 64 to 1023, not 63");
  EXPECT_EQ(*formatProblem({64, 2}),
            "pilot spacing must be 0 (no pilots) or at least 4 symbols, not 2");
  EXPECT_FALSE(formatProblem({1023, 4}));
  EXPECT_THROW(frameLayout({}, MAX_PAYLOAD_BYTES + 1, 2), std::invalid_argument);
}

TEST(FramerTest, FrameHoldsPreambleHeaderPayloadAndPilots) {
  const Constellation qam = squareQam(16);
  // The framer needs only the alphabet's bits per symbol and mean power. The mapping to points
  // stays with the caller, between pieces() and assemble().
  const Framer framer({64, 8}, qam.bitsPerSymbol(), qam.meanPower());
  const std::vector<uint8_t> payload{0x12, 0x34, 0xFE};
  // Three payload bytes and four of CRC make 56 bits, which are 14 symbols of 16-QAM.
  const FramePieces pieces = framer.pieces(payload, 9);
  // The payload's bits, then its CRC-32 most significant byte first.
  ASSERT_EQ(pieces.payloadBits.size(), 56u);
  EXPECT_EQ(std::vector<uint8_t>(pieces.payloadBits.begin(), pieces.payloadBits.begin() + 8),
            (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 1, 0}));
  const uint32_t check = crc32(payload);
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(pieces.payloadBits[24 + i], (check >> (31 - i)) & 1U) << i;
  }
  const std::vector<std::complex<double>> data = qam.map(pieces.payloadBits);
  const std::vector<std::complex<double>> frame = framer.assemble(pieces, data);
  ASSERT_EQ(frame.size(), pieces.layout.total());
  EXPECT_EQ(frame[0], knownSymbols(1)[0]);  // unit power: 16-QAM's mean power is 1
  const std::vector<double> header = headerSymbols({3, 9});
  EXPECT_EQ(frame[64], std::complex<double>(header[0], 0.0));
  // With a pilot spacing of 8, the 14 data symbols split into groups of 8 and 6. Pilot 0 therefore
  // sits at offset 8, data[8] follows it at 9, and pilot 1 closes the frame.
  const size_t payloadStart = pieces.layout.payloadStart();
  EXPECT_EQ(frame[payloadStart], data[0]);
  EXPECT_EQ(frame[payloadStart + 8], framer.pilot(0));
  EXPECT_EQ(frame[payloadStart + 9], data[8]);
  EXPECT_EQ(frame.back(), framer.pilot(1));
  // The layout calls for 14 data symbols, so three are refused, not padded.
  EXPECT_THROW(framer.assemble(pieces, std::span(data).first(3)), std::invalid_argument);
}

TEST(ConstellationTest, SquareQamIsGrayLabelledAndQuarterTurnSymmetric) {
  const Constellation qam = squareQam(16);
  EXPECT_NEAR(qam.meanPower(), 1.0, 1e-12);
  EXPECT_NEAR(qam.ambiguity(), std::numbers::pi / 2.0, 1e-12);
  const std::span<const std::complex<double>> points = qam.points();
  // The levels are -3, -1, 1 and 3 over the root of 10, which makes the mean power 1. Neighbours
  // are two levels apart, about 0.632.
  const double spacing = 2.0 / std::sqrt(10.0);
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = 0; j < points.size(); ++j) {
      // Picks nearest neighbours only: a point paired with itself is at distance 0, and diagonal
      // pairs are farther apart by the root of 2.
      if (std::abs(std::abs(points[i] - points[j]) - spacing) < 1e-9) {
        EXPECT_EQ(std::popcount(qam.label(i) ^ qam.label(j)), 1);
      }
    }
  }
  // Bits map to points and decisions give them back.
  const std::vector<uint8_t> bits{1, 0, 1, 1, 0, 0, 0, 1, 1};
  std::vector<uint8_t> back;
  // Scaling by 1.1 moves the outer level from 3 to 3.3 and the inner from 1 to 1.1, both on the
  // same side of the decision edge at 2.
  for (std::complex<double> point : qam.map(bits)) qam.appendBits(qam.nearest(point * 1.1), back);
  // Nine bits need three symbols of four, so the last is filled with three zeros, and those come
  // back too.
  EXPECT_EQ(back, (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0}));
  EXPECT_NEAR(psk(2).ambiguity(), std::numbers::pi, 1e-12);
  EXPECT_NEAR(psk(8).ambiguity(), std::numbers::pi / 4.0, 1e-12);
  EXPECT_THROW(squareQam(8), std::invalid_argument);
  EXPECT_THROW(Constellation({{1.0, 0.0}}, {0, 1}, 1), std::invalid_argument);
}

// A model's alphabet is what its block sends for each label: the block's own output for the
// label's bits lands on the point of that label.
TEST(ConstellationTest, ModelAlphabetIsWhatTheBlockSends) {
  const qftest::StartedModel started = qftest::startedModel({{"scheme", "qam"}, {"m-ary", "16"}});
  const Constellation qam = Constellation::ofModel(*started.model);
  EXPECT_EQ(qam.bitsPerSymbol(), 4);
  EXPECT_EQ(qam.points().size(), 16u);
  EXPECT_NEAR(qam.ambiguity(), std::numbers::pi / 2.0, 1e-9);
  for (uint32_t label = 0; label < 16; ++label) {
    std::vector<double> input;
    // The label's most significant bit enters first: label 6 is fed as 0, 1, 1, 0.
    for (int i = 3; i >= 0; --i) input.push_back(static_cast<double>((label >> i) & 1U));
    const std::span<const double> out = started.model->step(true, input);
    EXPECT_NEAR(std::abs(std::complex<double>(out[0], out[1]) - qam.pointOfLabel(label)), 0.0,
                1e-12);
  }
  const qftest::StartedModel dpsk = qftest::startedModel({{"scheme", "dpsk"}, {"m-ary", "4"}});
  // In differential PSK a label sets the turn from the symbol before, so no fixed point belongs to
  // it.
  EXPECT_THROW(Constellation::ofModel(*dpsk.model), std::invalid_argument);
}

// The filter taken at whole samples by the pulse's own taps gives what the filter bank
// gives there, for rates and spans whose tap counts fall every way; a lone symbol comes back
// at its own value at its instant, and nothing a symbol away.
TEST(FractionalMatchedFilterTest, WholeSamplesAndLoneSymbolsAgree) {
  for (int samplesPerSymbol : {2, 3, 4, 5, 8}) {
    for (int span : {6, 10, 11}) {
      qfshaping::Pulse pulse;
      pulse.shape = qfshaping::PulseShape::rrc;
      pulse.span = span;
      const FractionalMatchedFilter filter(pulse, samplesPerSymbol);
      // A lone symbol 1 - 2i sent with its peak at sample 100.
      const std::vector<double> taps = qfshaping::pulseTaps(pulse, samplesPerSymbol);
      const int delay = qfshaping::pulseDelay(pulse, samplesPerSymbol);
      std::vector<std::complex<double>> samples(200 + taps.size());
      for (size_t i = 0; i < taps.size(); ++i) {
        // The pulse's peak is its tap number `delay`, so starting that many samples early puts the
        // peak at sample 100.
        samples[100 - static_cast<size_t>(delay) + i] = std::complex<double>(1.0, -2.0) * taps[i];
      }
      for (long n = 60; n < 140; ++n) {
        const std::complex<double> whole = filter.atSample(samples, n);
        const std::complex<double> bank = filter.at(samples, static_cast<double>(n));
        EXPECT_NEAR(std::abs(whole - bank), 0.0, 1e-12) << samplesPerSymbol << " " << span;
      }
      // The tolerance is looser than above because the pulse is cut off at its span, which leaves
      // the cascade of the two filters slightly off its ideal values.
      EXPECT_NEAR(std::abs(filter.at(samples, 100.0) - std::complex<double>(1.0, -2.0)), 0.0, 1e-3);
      // The symbol's magnitude is the root of 5, about 2.24, so the limit allows roughly 2% of it
      // to leak into the next symbol.
      EXPECT_LT(std::abs(filter.at(samples, 100.0 + samplesPerSymbol)), 0.05);
    }
  }
}

}  // namespace
}  // namespace qfsync
