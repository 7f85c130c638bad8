// The receive chain takes a stream cut anywhere: fed in pieces of any number of samples it
// decides exactly as in one call, for hard decisions, input values and soft bits, with and
// without a pulse, OQPSK's carried symbol included.
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "chain/receiver.h"
#include "shaping/shaping_sink.h"
#include "tests/engine/block_module.h"
#include "tests/receiver/model_fixture.h"

namespace {

using Options = qftest::OptionTexts;

struct Case {
  const char* name;
  Options options;
  qfshaping::Pulse pulse;
};

qfshaping::Pulse rrc() {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::rrc;
  pulse.rolloff = 0.25;
  return pulse;
}

qfshaping::Pulse gaussian() {
  qfshaping::Pulse pulse;
  pulse.shape = qfshaping::PulseShape::gaussian;
  pulse.bt = 0.5;
  return pulse;
}

const std::vector<Case> CASES = {
    {"oqpsk", {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}}, {}},
    {"qpsk", {{"scheme", "psk"}, {"m-ary", "4"}, {"samples-per-symbol", "2"}}, {}},
    {"16-qam", {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}}, {}},
    {"dpsk", {{"scheme", "dpsk"}, {"m-ary", "8"}, {"samples-per-symbol", "2"}}, {}},
    {"16-qam-rrc", {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}}, rrc()},
    {"oqpsk-gaussian",
     {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}},
     gaussian()},
};

qfchain::Receiver receiverOf(const Case& c) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : c.options) {
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  return qfchain::Receiver::open(qftest::blockModule(), std::move(params), {}, c.pulse);
}

// Piece lengths in samples, repeated until the stream is used up.
const std::vector<std::vector<size_t>> CUTS = {{1}, {7}, {45}, {8191}, {1, 7, 45, 2, 300}};

// What the receiver gives for the stream fed in pieces of `cuts` (one piece when empty),
// the last call ending the stream.
template <class Call>
auto fed(std::span<const double> stream, const std::vector<size_t>& cuts, Call call) {
  size_t at = 0;
  size_t cut = 0;
  for (;;) {
    const size_t piece = cuts.empty() ? stream.size() : 2 * cuts[cut++ % cuts.size()];
    const size_t taken = std::min(piece, stream.size() - at);
    const bool last = at + taken == stream.size();
    call(stream.subspan(at, taken), last);
    at += taken;
    if (last) break;
  }
}

template <class T>
void append(std::vector<T>& out, std::span<const T> given) {
  out.insert(out.end(), given.begin(), given.end());
}

TEST(Receiver, DecidesAStreamCutAnywhereAsInOneCall) {
  std::mt19937_64 random(5);
  std::normal_distribution<double> noise(0.0, 0.8);
  for (const Case& c : CASES) {
    for (const qfchain::StreamEnd end : {qfchain::StreamEnd::here, qfchain::StreamEnd::afterTail}) {
      qfchain::Receiver receiver = receiverOf(c);
      if (!receiver.shaping() && end == qfchain::StreamEnd::afterTail) continue;
      // Samples that are not a whole number of symbols with a pulse, which may end anywhere.
      const size_t symbols = 3001;
      std::vector<double> stream(
          2 * (symbols * receiver.samplesPerSymbol() + (receiver.shaping() ? 5 : 0)));
      for (double& x : stream) x = noise(random);
      const auto at = [&](bool last) { return last ? end : qfchain::StreamEnd::open; };

      std::vector<uint32_t> whole;
      std::vector<double> wholeValues;
      std::vector<float> wholeLlrs;
      std::vector<std::complex<double>> wholeSymbols;
      fed(stream, {}, [&](std::span<const double> piece, bool last) {
        append(wholeSymbols, receiver.symbols(piece, at(last)));
        append(whole, receiver.decide(piece, at(last)));
        append(wholeValues, receiver.demodulate(piece, at(last)));
        append(wholeLlrs, receiver.llr(piece, 0.7, at(last)));
      });
      ASSERT_GT(whole.size(), symbols - 20) << c.name;
      for (const std::vector<size_t>& cuts : CUTS) {
        std::vector<uint32_t> indices;
        fed(stream, cuts, [&](std::span<const double> piece, bool last) {
          append(indices, receiver.decide(piece, at(last)));
        });
        std::vector<double> values;
        fed(stream, cuts, [&](std::span<const double> piece, bool last) {
          append(values, receiver.demodulate(piece, at(last)));
        });
        std::vector<float> llrs;
        fed(stream, cuts, [&](std::span<const double> piece, bool last) {
          append(llrs, receiver.llr(piece, 0.7, at(last)));
        });
        std::vector<std::complex<double>> means;
        fed(stream, cuts, [&](std::span<const double> piece, bool last) {
          append(means, receiver.symbols(piece, at(last)));
        });
        const std::string label = std::string(c.name) + " cut " + std::to_string(cuts[0]);
        EXPECT_EQ(indices, whole) << label;
        EXPECT_EQ(values, wholeValues) << label;
        EXPECT_EQ(llrs, wholeLlrs) << label;
        EXPECT_EQ(means, wholeSymbols) << label;
      }
    }
  }
}

TEST(Receiver, GivesEachSymbolsMatchedFilterOutput) {
  // OQPSK at N = 3: the in-phase part held for the period, the quadrature part from the
  // second half of the symbol's period through the first half of the next one.
  qfchain::Receiver receiver = receiverOf(CASES[0]);
  const std::vector<std::complex<double>> sent = {{0.5, -0.25}, {-0.75, 0.125}, {0.25, 1.5}};
  std::vector<double> samples;
  for (size_t j = 0; j < sent.size(); ++j) {
    const double before = j == 0 ? 0.0 : sent[j - 1].imag();
    for (size_t s = 0; s < 6; ++s) {
      samples.push_back(sent[j].real());
      samples.push_back(s < 3 ? before : sent[j].imag());
    }
  }
  std::vector<std::complex<double>> got;
  append(got, receiver.symbols(std::span<const double>(samples).first(10)));
  append(got,
         receiver.symbols(std::span<const double>(samples).subspan(10), qfchain::StreamEnd::here));
  EXPECT_EQ(got, sent);
}

TEST(Receiver, AStreamOfTheBlocksSamplesMustEndOnAWholeSymbol) {
  qfchain::Receiver receiver = receiverOf(CASES[0]);  // OQPSK, 6 samples a symbol
  const std::vector<double> samples(2 * 14, 0.5);
  EXPECT_TRUE(receiver.decide(std::span<const double>(samples).first(2 * 4)).empty());
  EXPECT_THROW(
      try {
        receiver.decide(std::span<const double>(samples).subspan(2 * 4), qfchain::StreamEnd::here);
      } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "the samples end 2 samples into a symbol of 6");
        throw;
      },
      std::invalid_argument);
  // The next call begins a new stream.
  EXPECT_EQ(
      receiver.decide(std::span<const double>(samples).first(24), qfchain::StreamEnd::here).size(),
      2U);
}

TEST(Receiver, AShapedStreamWithoutItsTailStopsBeforeTheSymbolsItCuts) {
  for (const Case& c : {CASES[4], CASES[5]}) {
    qfchain::Receiver receiver = receiverOf(c);
    const size_t symbols = 50;
    const size_t span = static_cast<size_t>(qfshaping::spanOf(c.pulse));
    const size_t tail = qfshaping::PulseShaper(c.pulse, receiver.shaping()->samplesPerSymbol,
                                               receiver.shaping()->branches)
                            .tailSamples();
    std::vector<double> stream(2 * (symbols * receiver.samplesPerSymbol() + tail), 0.25);
    const std::span<const double> own =
        std::span<const double>(stream).first(2 * symbols * receiver.samplesPerSymbol());
    // Without the tail the last span of symbols reaches past the end: none of them is given.
    EXPECT_EQ(receiver.decide(own, qfchain::StreamEnd::here).size(), symbols - span) << c.name;
    EXPECT_EQ(receiver.undecided(), span) << c.name;
    // With it every symbol is, and the count starts again with the stream.
    EXPECT_EQ(receiver.decide(stream, qfchain::StreamEnd::afterTail).size(), symbols) << c.name;
    EXPECT_EQ(receiver.undecided(), 0U) << c.name;
  }
}

}  // namespace
