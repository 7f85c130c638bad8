// qfmod demodulate --sync: a capture cut anywhere, with noise, demodulated after the
// continuous receiver recovers gain, carrier and timing; the decisions are the sent bits
// from some symbol on, up to the rotation stderr names, or with none for DPSK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

const std::vector<std::string> QPSK = {
    "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4", "--pulse", "rrc"};

// The share of `got`'s symbols from `from` on that equal `sent`'s `offset` later, turned by
// `turns` quarter turns (Gray QPSK: the labels 0, 1, 3, 2 go round the circle).
double agreement(const std::vector<std::string>& sent, const std::vector<std::string>& got,
                 size_t from, size_t offset, int turns) {
  const std::vector<std::string> round = {"00", "01", "11", "10"};
  size_t same = 0;
  size_t count = 0;
  for (size_t i = from; i < got.size() && i + offset < sent.size(); ++i, ++count) {
    size_t position = 0;
    while (position < 4 && round[position] != sent[i + offset]) ++position;
    if (position < 4 && round[(position + static_cast<size_t>(turns)) % 4] == got[i]) ++same;
  }
  return count == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(count);
}

TEST(QfmodSyncDemodulate, ACutNoisyCaptureGivesTheSentBitsUpToTheRotation) {
  const std::vector<std::string> random = {"--random", "12000", "--seed", "5"};
  const auto sent = runQfmod(withArgs(withArgs({"modulate"}, QPSK), random));
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string samples = tempPath("stream.cf32");
  ASSERT_EQ(runQfmod(withArgs(withArgs({"modulate"}, QPSK),
                              withArgs(random, {"--format", "cf32", "--output", samples})))
                .status,
            0);
  const auto bits = runQfmod(withArgs(
      withArgs({"demodulate", samples, "--input-format", "cf32", "--format", "bits"}, QPSK), {}));
  ASSERT_EQ(bits.status, 0) << bits.err;
  // Seven and a half symbols cut off the front, then noise at Es/N0 12 dB.
  const std::string cut =
      qftest::writeTempFile("cut.cf32", qftest::readFile(samples).substr(8 * 30));
  const std::string noisy = tempPath("noisy.cf32");
  ASSERT_EQ(runQfmod({"channel", cut, "--input-format", "cf32", "--esn0", "12", "--scheme", "psk",
                      "--m-ary", "4", "--samples-per-symbol", "4", "--output", noisy})
                .status,
            0);
  const auto got = runQfmod(withArgs(
      {"demodulate", noisy, "--input-format", "cf32", "--format", "bits", "--sync"}, QPSK));
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.err.find("qfmod: demodulate --sync: locked"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find("a multiple of 90 degrees"), std::string::npos) << got.err;
  double best = 0.0;
  for (size_t offset = 0; offset < 40; ++offset) {
    for (int turns = 0; turns < 4; ++turns) {
      best = std::max(best, agreement(bits.outLines(), got.outLines(), 1000, offset, turns));
    }
  }
  EXPECT_GT(best, 0.999);
}

TEST(QfmodSyncDemodulate, ADpskRecordingGivesTheSentBitsWithNoRotationLeft) {
  const std::string base = tempPath("dpsk");
  const std::vector<std::string> dpsk = {
      "--scheme", "dpsk", "--m-ary", "4", "--samples-per-symbol", "4", "--pulse", "rrc"};
  ASSERT_EQ(runQfmod(withArgs(withArgs({"modulate"}, dpsk),
                              {"--random", "16000", "--seed", "9", "--sample-rate", "1e6",
                               "--output", base + ".sigmf-data"}))
                .status,
            0);
  const auto sent = runQfmod({"demodulate", base + ".sigmf-meta", "--format", "bits"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  // A carrier 2 kHz off (2e-3 cycles a sample) at a phase of 2 radians, noise at 16 dB.
  const std::string noisy = tempPath("dpsk-noisy");
  const auto channel = runQfmod({"channel", base + ".sigmf-meta", "--esn0", "16", "--freq-offset",
                                 "2000", "--phase", "2", "--output", noisy + ".sigmf-data"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  const auto got = runQfmod({"demodulate", noisy + ".sigmf-meta", "--format", "bits", "--sync"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.err.find("qfmod: demodulate --sync: locked"), std::string::npos) << got.err;
  EXPECT_NE(got.err.find("the differential decisions leave no rotation"), std::string::npos)
      << got.err;
  // As they are, no turn to try, the decisions some symbols before or after the sent ones
  // (the receiver's first come from the zeros before the recording).
  double best = 0.0;
  for (size_t offset = 0; offset < 40; ++offset) {
    best = std::max({best, agreement(sent.outLines(), got.outLines(), 1000, offset, 0),
                     agreement(got.outLines(), sent.outLines(), 1000, offset, 0)});
  }
  EXPECT_GT(best, 0.9995);
}

TEST(QfmodSyncDemodulate, RefusesWhatItCannotTake) {
  const qftest::Refusal refusals[] = {
      {withArgs({"--sync", "--llr"}, QPSK), "qfmod: --llr: does not apply with --sync\n"},
      {{"--sync", "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4"},
       "qfmod: --sync: needs a shaped pulse (--pulse rrc, rc or gaussian): the receiver finds "
       "packets and symbols by the pulse's matched filter\n"},
  };
  qftest::expectRefused({"demodulate", "--input-format", "cf32", "--output", "/dev/null"},
                        refusals);
}

}  // namespace
