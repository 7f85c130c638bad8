// The link under flat fading against the exact theory averaged over the fading: coherent
// schemes given each symbol's gain, DBPSK without it, at three Eb/N0 each; the interval at
// 99 % with the errors grouped by fading seed, and the counts the same on any number of
// threads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options/model_options.h"
#include "engine/dialog_param_rows.h"
#include "link/link_model.h"
#include "link/point_measurement.h"
#include "tests/engine/block_module.h"

namespace qflink {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

LinkModel fadingLink(const Texts& texts, const qfchannel::FadingSettings& fading) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : texts) {
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  return LinkModel(qftest::blockModule(), params, std::nullopt, fading);
}

const qfchannel::FadingSettings RAYLEIGH{qfchannel::FadingKind::rayleigh, 0.01, 0.0};

struct FadingCase {
  const char* name;
  Texts model;
  std::vector<double> ebN0Db;
  qfchannel::FadingSettings fading = RAYLEIGH;
};

class LinkFading : public testing::TestWithParam<FadingCase> {};

TEST_P(LinkFading, TheoryLiesWithinTheMeasuredInterval) {
  const FadingCase& c = GetParam();
  const LinkModel link = fadingLink(c.model, c.fading);
  EXPECT_EQ(link.clusterSymbols(), FADING_SYMBOLS);
  for (double db : c.ebN0Db) {
    const PointCounts point = measurePoint(link, db, 3, StopRule{2000, 50000000}, 4);
    ASSERT_GE(point.counts.errors, 2000u) << db << " dB";
    const double ber =
        static_cast<double>(point.counts.errors) / static_cast<double>(point.counts.bits);
    const Interval interval =
        pointInterval(point.counts, link.bitsPerSymbol(), 0.99, link.clusterSymbols());
    const TheoryValue theory = link.theoryAt(db);
    EXPECT_FALSE(theory.bound);
    EXPECT_LE(interval.low, theory.ber) << db << " dB: measured " << ber;
    EXPECT_GE(interval.high, theory.ber) << db << " dB: measured " << ber;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Schemes, LinkFading,
    testing::Values(
        FadingCase{"Bpsk", {{"scheme", "psk"}, {"m-ary", "2"}}, {5, 15, 25}},
        FadingCase{"Qpsk", {{"scheme", "psk"}, {"m-ary", "4"}}, {5, 15, 25}},
        FadingCase{"Qam16", {{"scheme", "qam"}, {"m-ary", "16"}}, {10, 18, 26}},
        FadingCase{"Psk8", {{"scheme", "psk"}, {"m-ary", "8"}}, {10, 18, 26}},
        FadingCase{"RicianQam16", {{"scheme", "qam"}, {"m-ary", "16"}}, {10, 15, 20},
                   {qfchannel::FadingKind::rician, 0.01, 4.0}},
        // Differential detection knowing nothing of the gain: 1 / (2 (1 + Eb/N0)).
        FadingCase{"Dbpsk", {{"scheme", "dpsk"}, {"m-ary", "2"}}, {5, 15, 25}, 
                   {qfchannel::FadingKind::rayleigh, 0.001, 0.0}}),
    [](const testing::TestParamInfo<FadingCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(LinkFading, CountsAreTheSameOnAnyNumberOfThreads) {
  const LinkModel faded = fadingLink({{"scheme", "psk"}, {"m-ary", "4"}}, RAYLEIGH);
  // Stopped by errors after several blocks, and by the bits part-way through a block.
  for (const StopRule& rule : {StopRule{20000, 100000000}, StopRule{1000000, 700001}}) {
    const PointCounts one = measurePoint(faded, 12, 5, rule, 1);
    const PointCounts four = measurePoint(faded, 12, 5, rule, 4);
    EXPECT_GT(one.blocks, 2u);
    EXPECT_EQ(one.counts.bits, four.counts.bits);
    EXPECT_EQ(one.counts.errors, four.counts.errors);
    EXPECT_EQ(one.counts.pairSquares, four.counts.pairSquares);
  }
}

TEST(LinkFading, RefusesADopplerOutOfRange) {
  EXPECT_THROW(
      fadingLink({{"scheme", "psk"}, {"m-ary", "2"}}, {qfchannel::FadingKind::rayleigh, 0.7, 0.0}),
      std::invalid_argument);
}

}  // namespace
}  // namespace qflink
