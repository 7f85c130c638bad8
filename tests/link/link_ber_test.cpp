// The whole link against its theory: one Eb/N0 point per scheme family where the rate is
// near 1e-2 to 1e-3, at least 1000 errors, and the counts' independence of the threads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/errors.h"
#include "link/confidence_interval.h"
#include "link/link_model.h"
#include "link/point_measurement.h"
#include "shaping/shaped_model.h"
#include "tests/engine/block_module.h"

namespace qflink {
namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

qfengine::DialogParams paramsFrom(const Texts& texts) {
  qfengine::DialogParams params;
  for (const auto& [name, text] : texts) {
    const int index = *qfengine::findDialogParam(name);
    params.set(index, qfcli::parseDialogParamValue(index, text));
  }
  return params;
}

// The link of the model, shaped with the pulse unless it is the rectangular one.
LinkModel linkFrom(const Texts& texts, const qfshaping::Pulse& pulse = {}) {
  qfengine::DialogParams params = paramsFrom(texts);
  std::optional<qfshaping::Shaping> shaping = qfshaping::shapeModel(pulse, params);
  return LinkModel(qftest::blockModule(), params, shaping);
}

const qfshaping::Pulse RRC{qfshaping::PulseShape::rrc, 0.35, 0.3, 10};

struct BerCase {
  const char* name;
  Texts model;
  double ebN0Db;
  bool bound;  // the theory is the union bound
  qfshaping::Pulse pulse = {};
};

const StopRule THOUSAND_ERRORS{1000, 100000000};

class LinkBer : public testing::TestWithParam<BerCase> {};

TEST_P(LinkBer, TheoryLiesWithinTheMeasuredInterval) {
  const BerCase& c = GetParam();
  const LinkModel link = linkFrom(c.model, c.pulse);
  const PointCounts point = measurePoint(link, c.ebN0Db, 1, THOUSAND_ERRORS, 4);
  ASSERT_GE(point.counts.errors, 1000u);
  const double ber =
      static_cast<double>(point.counts.errors) / static_cast<double>(point.counts.bits);
  EXPECT_GT(ber, 5e-4);
  EXPECT_LT(ber, 2e-2);
  const Interval interval = pointInterval(point.counts, link.bitsPerSymbol(), 0.99);
  const TheoryValue theory = link.theory().at(c.ebN0Db);
  EXPECT_EQ(theory.bound, c.bound);
  if (c.bound) {
    EXPECT_LE(interval.low, theory.ber) << "measured " << ber;
  } else {
    EXPECT_LE(interval.low, theory.ber) << "measured " << ber;
    EXPECT_GE(interval.high, theory.ber) << "measured " << ber;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Families, LinkBer,
    testing::Values(
        BerCase{"Bpsk", {{"scheme", "psk"}, {"m-ary", "2"}}, 6, false},
        BerCase{"GrayPsk8", {{"scheme", "psk"}, {"m-ary", "8"}, {"phase-offset", "0.3"}}, 10, false},
        BerCase{"BinaryPsk8", {{"scheme", "psk"}, {"m-ary", "8"}, {"ordering", "binary"}}, 10, false},
        BerCase{"Oqpsk", {{"scheme", "oqpsk"}, {"m-ary", "4"}, {"samples-per-symbol", "3"}}, 6, false},
        BerCase{"Dbpsk", {{"scheme", "dpsk"}, {"m-ary", "2"}}, 7, false},
        BerCase{"GrayDpsk8", {{"scheme", "dpsk"}, {"m-ary", "8"}}, 13, false},
        BerCase{"GrayPam4", {{"scheme", "pam"}, {"m-ary", "4"}}, 10, false},
        BerCase{"GrayQam16", {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "2"}}, 9, false},
        BerCase{"GrayQam8", {{"scheme", "qam"}, {"m-ary", "8"}}, 9, false},
        BerCase{"BinaryQam64", {{"scheme", "qam"}, {"m-ary", "64"}, {"ordering", "binary"}}, 14, false},
        BerCase{"IntegerQam16", {{"scheme", "qam"}, {"m-ary", "16"}, {"input-type", "integer"}}, 10, false},
        BerCase{"CrossQam32", {{"scheme", "qam"}, {"m-ary", "32"}}, 11, true},
        BerCase{"General", {{"scheme", "general"}, {"const-real", "1,0,-1,0.2"},
                            {"const-imag", "0,1,0,-1"}}, 7, true},
        // Shaped and matched-filtered: the rrc pair is Nyquist, so the rate is the theory's.
        BerCase{"RrcQam16", {{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}}, 9, false, RRC},
        BerCase{"RrcQpsk", {{"scheme", "psk"}, {"m-ary", "4"}, {"samples-per-symbol", "4"}}, 7, false, RRC}),
    [](const testing::TestParamInfo<BerCase>& row) { return std::string(row.param.name); });
// clang-format on

TEST(LinkBer, CountsAreTheSameOnAnyNumberOfThreads) {
  const std::vector<std::pair<Texts, qfshaping::Pulse>> links{
      {{{"scheme", "qam"}, {"m-ary", "16"}}, {}},
      {{{"scheme", "dpsk"}, {"m-ary", "4"}}, {}},
      // A shaped block carries its guard symbols: the filters' edges stay inside each block.
      {{{"scheme", "qam"}, {"m-ary", "16"}, {"samples-per-symbol", "4"}}, RRC}};
  for (const auto& [model, pulse] : links) {
    const LinkModel link = linkFrom(model, pulse);
    // Stopped by errors after several blocks, and by the bits part-way through a block.
    for (const StopRule& rule : {StopRule{3000, 100000000}, StopRule{100000, 700001}}) {
      const PointCounts one = measurePoint(link, 10, 5, rule, 1);
      const PointCounts four = measurePoint(link, 10, 5, rule, 4);
      EXPECT_GT(one.blocks, 2u);
      EXPECT_EQ(one.counts.bits, four.counts.bits);
      EXPECT_EQ(one.counts.errors, four.counts.errors);
      EXPECT_EQ(one.blocks, four.blocks);
    }
  }
}

TEST(LinkModel, RefusesIntegerInputWhoseIndicesAreNotWholeBits) {
  EXPECT_THROW(
      LinkModel(qftest::blockModule(),
                paramsFrom({{"scheme", "psk"}, {"m-ary", "6"}, {"input-type", "integer"}})),
      qfengine::UsageError);
}

}  // namespace
}  // namespace qflink
