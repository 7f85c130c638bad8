// qfmod modulate's integer radio formats ci16 and ci8: the default scale puts the largest
// |I| or |Q| the model can give at full scale, --scale sets another, and what does not fit
// is counted on stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;
using qftest::withArgs;

std::vector<double> doubles(const std::string& bytes) {
  std::vector<double> values(bytes.size() / sizeof(double));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

template <typename Int>
std::vector<int> integers(const std::string& bytes) {
  std::vector<Int> values(bytes.size() / sizeof(Int));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(Int));
  return std::vector<int>(values.begin(), values.end());
}

double peakOf(const std::vector<double>& values) {
  double peak = 0.0;
  for (double value : values) peak = std::max(peak, std::fabs(value));
  return peak;
}

TEST(QfmodIntegerFormats, TheModelsPeakMapsToFullScaleByDefault) {
  struct Case {
    const char* name;
    std::vector<std::string> model;
    double peak;       // the largest |I| or |Q| the model can give
    bool reachesPeak;  // whether these 64 symbols reach it
  };
  const Case cases[] = {
      {"16-QAM of average power 1", {"--scheme", "qam"}, 3.0 / std::sqrt(10.0), true},
      {"4-PAM 2 apart",
       {"--scheme", "pam", "--m-ary", "4", "--power-type", "min-distance"},
       3.0,
       true},
      // The table holds phase increments up to 7/4 pi; the samples stay on the unit circle,
      // here without reaching 1.
      {"8-DPSK", {"--scheme", "dpsk", "--m-ary", "8", "--phase-offset", "0.3"}, 1.0, false},
      {"OQPSK", {"--scheme", "oqpsk", "--samples-per-symbol", "2"}, std::sqrt(0.5), true},
  };
  for (const Case& c : cases) {
    const auto run = [&c](const std::string& format) {
      return runQfmod(withArgs(
          {"modulate", "--random", "64", "--seed", "5", "--format", format, "--output", "-"},
          c.model));
    };
    const auto exact = run("cf64");
    ASSERT_EQ(exact.status, 0) << c.name << ": " << exact.err;
    const std::vector<double> values = doubles(exact.out);
    if (c.reachesPeak) {
      EXPECT_NEAR(peakOf(values), c.peak, 1e-12) << c.name;
    } else {
      EXPECT_LT(peakOf(values), c.peak) << c.name;
    }
    // The samples' peak where they reach it: the same double as the table's.
    const double peak = c.reachesPeak ? peakOf(values) : c.peak;
    for (const auto& [format, full] : {std::pair{"ci16", 32767.0}, std::pair{"ci8", 127.0}}) {
      const auto scaled = run(format);
      ASSERT_EQ(scaled.status, 0) << c.name << ": " << scaled.err;
      EXPECT_EQ(scaled.err, "") << c.name;
      const std::vector<int> got =
          full > 127 ? integers<int16_t>(scaled.out) : integers<int8_t>(scaled.out);
      ASSERT_EQ(got.size(), values.size()) << c.name;
      int largest = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(got[i], std::lrint(values[i] * (full / peak))) << c.name << " " << i;
        largest = std::max(largest, std::abs(got[i]));
      }
      if (c.reachesPeak) {
        EXPECT_EQ(largest, static_cast<int>(full)) << c.name << " " << format;
      }
    }
  }
}

TEST(QfmodIntegerFormats, AliasesAndAnExplicitScale) {
  const std::vector<std::string> qpsk = {"modulate", "--scheme", "psk",      "--m-ary", "4",
                                         "--random", "8",        "--output", "-"};
  EXPECT_EQ(runQfmod(withArgs(qpsk, {"--format", "sc16"})).out,
            runQfmod(withArgs(qpsk, {"--format", "ci16"})).out);
  EXPECT_EQ(runQfmod(withArgs(qpsk, {"--format", "sc8"})).out,
            runQfmod(withArgs(qpsk, {"--format", "ci8"})).out);
  auto half = runQfmod(withArgs(qpsk, {"--format", "ci8", "--scale", "63.5"}));
  ASSERT_EQ(half.status, 0) << half.err;
  for (int value : integers<int8_t>(half.out)) {
    EXPECT_TRUE(value == 0 || value == 64 || value == -64) << value;  // 63.5 to even
  }
}

TEST(QfmodIntegerFormats, ATuneThatRaisesThePeakIsInTheDefaultScale) {
  // Average power 4 from step 2 on doubles the amplitude: full scale is then reached, and
  // nothing is clipped.
  auto tuned = runQfmod({"modulate", "--random", "4", "--seed", "2", "--tune", "2:avg-power=4",
                         "--format", "ci16", "--output", "-"});
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  EXPECT_EQ(tuned.err, "");
  const std::vector<int> values = integers<int16_t>(tuned.out);
  ASSERT_EQ(values.size(), 8u);
  int before = 0;
  int after = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    (i < 4 ? before : after) = std::max(i < 4 ? before : after, std::abs(values[i]));
  }
  EXPECT_LE(before, 16384);
  EXPECT_EQ(after, 32767);
}

TEST(QfmodIntegerFormats, ClippedAndNanSamplesAreCountedOnStderr) {
  auto clipped = runQfmod({"modulate", "--scheme", "psk", "--m-ary", "4", "--random", "8",
                           "--format", "ci16", "--scale", "40000", "--output", "/dev/null"});
  EXPECT_EQ(clipped.status, 0);
  EXPECT_EQ(clipped.err, "qfmod: 8 of 8 samples clipped to +-32767 (--scale 40000)\n");

  // A run that stops on a usage error still says what it clipped, before the error.
  auto partial = runQfmod({"modulate", "--scheme", "psk", "--m-ary", "4", "--input", "-",
                           "--format", "ci8", "--scale", "200", "--output", "/dev/null"},
                          "0 0 1 1 0");
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.err,
            "qfmod: 2 of 2 samples clipped to +-127 (--scale 200)\n"
            "qfmod: The input ends with a partial frame: 1 value left over, a frame holds 2.\n");

  // A general constellation with a NaN point; the last index is outside the table, so the
  // counts come before the block's message, which stays the last line.
  const std::string input = qftest::writeTempFile("nan-points.txt", "1 0 1 7");
  auto failed =
      runQfmod({"modulate", "--scheme", "general", "--const-real", "1,nan,-1,0", "--input-type",
                "integer", "--input", input, "--format", "ci8", "--output", "-"});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(integers<int8_t>(failed.out), (std::vector<int>{0, 127, 127, 0, 0, 127}));
  const auto lines = qftest::splitLines(failed.err);
  ASSERT_EQ(lines.size(), 3u) << failed.err;
  EXPECT_EQ(lines[0], "qfmod: 2 of 3 samples held a NaN, written as 0");
  EXPECT_EQ(lines[1], "qfmod: step 3 (input value 3 of " + input + ")");
  EXPECT_EQ(lines[2], "Input must be an integer in the range of 0 to M-1.");
}

TEST(QfmodIntegerFormats, ScaleErrorsExitOne) {
  const qftest::Refusal cases[] = {
      {{"--format", "cf32", "--scale", "2"},
       "qfmod: --scale: applies to --format ci16 and ci8 only\n"},
      {{"--scale", "2"}, "qfmod: --scale: applies to --format ci16 and ci8 only\n"},
      {{"--format", "ci8", "--scale", "0"},
       "qfmod: --scale: \"0\" is not a positive finite number\n"},
      {{"--format", "ci8", "--scale", "-1"},
       "qfmod: --scale: \"-1\" is not a positive finite number\n"},
      {{"--format", "ci8", "--scale", "inf"},
       "qfmod: --scale: \"inf\" is not a positive finite number\n"},
      {{"--format", "ci8", "--scale", "x"}, "qfmod: --scale: \"x\" is not a number\n"},
      // Points so small that full scale over their peak is beyond any double.
      {{"--scheme", "general", "--m-ary", "2", "--const-real", "1e-310,5e-311", "--const-imag",
        "0,0", "--input-type", "integer", "--format", "ci16"},
       "qfmod: --format ci16: the output's peak, 1e-310, is too small for a finite default "
       "scale; give --scale\n"},
  };
  qftest::expectRefused({"modulate", "--random", "4", "--output", "/dev/null"}, cases);
}

}  // namespace
