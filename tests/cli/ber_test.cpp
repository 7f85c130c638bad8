/*
 * Runs qfmod's ber command and reads its table back as text: a heading line, then a row for each
 * Eb/N0 point. The refusals are compared by their whole message, and the list of points is also
 * tested by calling its parser directly, without the program.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options/ebn0_points.h"
#include "engine/errors.h"
#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

TEST(QfmodBer, PrintsAPointALineAndDrawsTheCurve) {
  const std::string svg = (qftest::tempDir() / "ber.svg").string();
  const auto result = runQfmod({"ber", "--scheme", "qam", "--m-ary", "32", "--ebn0", "6,9",
                                "--min-errors", "300", "--seed", "3", "--svg", svg});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = result.outLines();
  // The heading and one row each for 6 and 9 dB; lines[2] is read below, so the count is asserted.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 8), "EbN0_dB ");
  // The second point: Eb/N0, bits, at least 300 errors, the rate, and the bound it keeps to.
  std::istringstream row(lines[2]);
  double db = 0, bits = 0, errors = 0, ber = 0, low = 0, high = 0, theory = 0, ratio = 0;
  std::string form;
  row >> db >> bits >> errors >> ber >> low >> high >> theory >> ratio >> form;
  EXPECT_EQ(db, 9);
  EXPECT_GE(errors, 300);
  EXPECT_NEAR(ber, errors / bits, 1e-4 * ber);  // four significant figures
  EXPECT_LE(low, ber);
  EXPECT_GE(high, ber);
  // A union bound lies at or above the true rate, so the measured interval may fall wholly below
  // it. That is why its upper end is not compared with the theory.
  EXPECT_LE(low, theory);
  EXPECT_EQ(form, "bound");
  const std::string drawing = qftest::readFile(svg);
  EXPECT_NE(drawing.find("theory: union bound"), std::string::npos);
  EXPECT_NE(drawing.find("stroke-dasharray=\"6 4\""), std::string::npos);
  EXPECT_NE(drawing.find("Eb/N0 9 dB: BER"), std::string::npos);
  // The same counts again, on one thread.
  const auto again = runQfmod({"ber", "--scheme", "qam", "--m-ary", "32", "--ebn0", "6,9",
                               "--min-errors", "300", "--seed", "3", "--threads", "1"});
  // The text must match to the last character, so neither the number of threads nor the drawing,
  // which this run leaves out, may change what is counted or where the counting stops.
  EXPECT_EQ(again.out, result.out);
}

TEST(QfmodBer, RefusesWhatItCannotMeasure) {
  const std::vector<qftest::Refusal> cases = {
      {{"ber", "--ebn0", "1:x"}, "qfmod: --ebn0: \"x\" is not a number\n"},
      {{"ber", "--ebn0", "0:4:0"}, "qfmod: --ebn0: \"0:4:0\" has a step that is not above 0\n"},
      {{"ber", "--min-errors", "0"},
       "qfmod: --min-errors: \"0\" is not a whole number from 1 to 9.2e18\n"},
      {{"ber", "--max-bits", "1e30"},
       "qfmod: --max-bits: \"1e30\" is not a whole number from 1 to 9.2e18\n"},
      {{"ber", "--pulse", "gaussian", "--bt", "1e200", "--samples-per-symbol", "2"},
       "qfmod: --bt must be greater than 0 and at most 100, not 1e+200\n"},
      {{"ber", "--svg", "-"},
       "qfmod: --svg: give a file name: the table goes to standard output\n"},
      {{"ber", "--scheme", "psk", "--m-ary", "6", "--input-type", "integer"},
       "qfmod: a bit-error rate of integer input needs M a power of two, whose bits are "
       "counted\n"},
  };
  qftest::expectRefused({}, cases);
}

TEST(QfmodBer, TheRatioToAVanishingTheoryKeepsToItsColumn) {
  // A narrow Gaussian pulse spreads each symbol over its neighbours: errors at 26 dB, where
  // the theory of the pulse without that spread is some 1e-175.
  const auto result =
      runQfmod({"ber", "--scheme", "psk", "--m-ary", "2", "--pulse", "gaussian", "--bt", "0.1",
                "--sps", "4", "--ebn0", "26", "--max-bits", "10000", "--quiet"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = result.outLines();
  ASSERT_EQ(lines.size(), 2u);
  std::istringstream row(lines[1]);
  std::string column;
  // Each read overwrites the one before, so the loop ends with the eighth column, the ratio. It
  // stays text because its printed form is what is tested.
  for (int i = 0; i < 8; ++i) row >> column;
  // The run gives no --seed, so this exact figure also relies on such a run repeating itself.
  EXPECT_EQ(column, "1.2584e+174") << lines[1];
}

TEST(EbN0Points, ListsValuesAndRanges) {
  // Without a third number the step is 1, and a range ends at the last step that fits: 0:5:2 stops
  // at 4. Three steps of 0.1 come to 0.30000000000000004 in doubles, just past 0.3, and that point
  // must still be kept.
  const std::vector<std::pair<std::string, std::vector<double>>> cases = {
      {"3", {3}},
      {"0:3", {0, 1, 2, 3}},
      {"1:2:0.25", {1, 1.25, 1.5, 1.75, 2}},
      {"0:0.3:0.1", {0, 0.1, 0.2, 0.30000000000000004}},
      {"-2,5:6,9", {-2, 5, 6, 9}},
      {"0:5:2", {0, 2, 4}},
  };
  for (const auto& [text, points] : cases) {
    EXPECT_EQ(qfcli::parseEbN0Points("--ebn0", text), points) << text;
  }
  // In order: no text, a trailing comma, a fourth field, a range that runs downwards, a range of a
  // thousand million points, and a value that is not finite.
  for (const char* bad : {"", "1,", "1:2:3:4", "4:1", "0:1e9", "inf"}) {
    EXPECT_THROW(qfcli::parseEbN0Points("--ebn0", bad), qfengine::UsageError) << bad;
  }
}

}  // namespace
