#include "sync/preamble_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sync/packet_receiver.h"
#include "sync/preamble.h"
#include "sync/preamble_detector.h"
#include "tests/sync/synthetic_signal.h"

namespace qfsync {
namespace {

constexpr size_t PREAMBLE = 128;
constexpr double THRESHOLD = 0.4;

// Preambles among random QPSK symbols, `apart` symbols from one preamble's first to the
// next's, under the channel: long enough that several straddle the search's chunks.
std::vector<std::complex<double>> preambles(const qftest::Impairments& channel, size_t count,
                                            size_t apart) {
  std::mt19937_64 generator(channel.seed);
  std::uniform_int_distribution<int> bit(0, 1);
  const std::vector<std::complex<double>> known = knownSymbols(PREAMBLE);
  std::vector<std::complex<double>> symbols;
  for (size_t p = 0; p < count; ++p) {
    symbols.insert(symbols.end(), known.begin(), known.end());
    while (symbols.size() % apart != 0) {
      symbols.emplace_back((1.0 - 2.0 * bit(generator)) / std::sqrt(2.0),
                           (1.0 - 2.0 * bit(generator)) / std::sqrt(2.0));
    }
  }
  return qftest::received(symbols, channel, qftest::samplesFor(symbols.size(), channel));
}

// The detector's peaks over every output of the samples, as the receiver once searched.
std::vector<uint64_t> detectorPeaks(std::span<const std::complex<double>> samples,
                                    const FractionalMatchedFilter& filter) {
  PreambleDetector detector(knownSymbols(PREAMBLE), filter.samplesPerSymbol(), THRESHOLD);
  std::vector<uint64_t> peaks;
  for (size_t n = 0; n < samples.size(); ++n) {
    const std::complex<double> output = filter.atSample(samples, static_cast<long>(n));
    if (std::optional<Detection> found = detector.push({&output, 1})) {
      peaks.push_back(found->peak);
      detector.restart(n + 1, n + 1);
    }
  }
  return peaks;
}

// Every place the search names, each looked for after the one before.
std::vector<uint64_t> namedPlaces(PreambleSearch& search,
                                  std::span<const std::complex<double>> samples, uint64_t from,
                                  uint64_t step) {
  std::vector<uint64_t> places;
  for (uint64_t first = 0; first < samples.size();) {
    const uint64_t last = std::min<uint64_t>(samples.size(), first + step);
    if (std::optional<uint64_t> place = search.find(samples, 0, from, first, last)) {
      places.push_back(*place);
      first = *place + 1;
    } else {
      first = last;
    }
  }
  return places;
}

struct Channel {
  int samplesPerSymbol;
  double gain;
  double carrier;
  double esn0Db;
};

class PreambleSearchTest : public testing::TestWithParam<Channel> {};

// The search must name a place at or shortly before every peak the detector finds (the
// receiver hands the detector only the outputs about the places named), whatever the gain,
// and little else.
TEST_P(PreambleSearchTest, NamesAPlaceJustBeforeEveryPeakTheDetectorFinds) {
  const Channel& cell = GetParam();
  qftest::Impairments channel;
  channel.samplesPerSymbol = cell.samplesPerSymbol;
  channel.gain = cell.gain;
  channel.carrier = cell.carrier;
  channel.esn0Db = cell.esn0Db;
  channel.delay = 3.3;
  channel.phase = 1.0;
  channel.seed = 7;
  const std::vector<std::complex<double>> samples = preambles(channel, 12, 911);
  const FractionalMatchedFilter filter(rrcPulse(), cell.samplesPerSymbol);
  PreambleSearch search(knownSymbols(PREAMBLE), filter, THRESHOLD);

  const std::vector<uint64_t> peaks = detectorPeaks(samples, filter);
  ASSERT_EQ(peaks.size(), 12U);
  const std::vector<uint64_t> places = namedPlaces(search, samples, 0, samples.size());
  const uint64_t symbol = static_cast<uint64_t>(cell.samplesPerSymbol);
  for (uint64_t peak : peaks) {
    const bool named = std::any_of(places.begin(), places.end(), [&](uint64_t place) {
      return place <= peak && peak <= place + 2 * symbol;
    });
    EXPECT_TRUE(named) << "peak " << peak;
  }
  // Each preamble's crossing is named once a sample it stays above, no more than its peak's
  // shoulders.
  EXPECT_LE(places.size(), peaks.size() * 4 * symbol);
  // How the outputs are handed over in ranges does not change what is named.
  EXPECT_EQ(namedPlaces(search, samples, 0, 1000), places);
}

INSTANTIATE_TEST_SUITE_P(Channels, PreambleSearchTest,
                         testing::Values(Channel{4, 1.0, 0.0, 20.0}, Channel{4, 0.1, 1e-2, 3.0},
                                         Channel{4, 1e3, 5e-3, 10.0}, Channel{8, 3.0, 1e-3, 3.0},
                                         Channel{8, 1e-3, 1e-2, 30.0}));

// Outputs before `from` take no part: a preamble that ended before it is not named, and
// one after it is named as with no limit.
TEST(PreambleSearchTest, OutputsBeforeFromAreNotCorrelated) {
  qftest::Impairments channel;
  channel.esn0Db = 20.0;
  const std::vector<std::complex<double>> samples = preambles(channel, 3, 1000);
  const FractionalMatchedFilter filter(rrcPulse(), 4);
  PreambleSearch search(knownSymbols(PREAMBLE), filter, THRESHOLD);
  const std::vector<uint64_t> all = namedPlaces(search, samples, 0, samples.size());
  ASSERT_FALSE(all.empty());
  // From a little before the first preamble's end: its window is cut, the others' are not.
  const uint64_t from = all.front() - 8;
  const std::vector<uint64_t> later = namedPlaces(search, samples, from, samples.size());
  ASSERT_FALSE(later.empty());
  EXPECT_GT(later.front(), all.front() + 100);
  EXPECT_EQ(later,
            std::vector<uint64_t>(std::find(all.begin(), all.end(), later.front()), all.end()));
}

}  // namespace
}  // namespace qfsync
