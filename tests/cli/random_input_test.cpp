// qfmod --random: valid symbols for the input type, the same ones from the same seed on
// every platform, and the counts it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

// The general constellation of points (i, i) turns each symbol into its own index, so the
// output shows the values drawn.
std::vector<int> drawnIndexes(const std::string& points, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"modulate", "--scheme",     "general", "--const-real",
                                      points,     "--const-imag", points};
  command.insert(command.end(), args.begin(), args.end());
  auto result = runQfmod(command);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<int> indexes;
  for (const auto& [re, im] : qftest::parseSamples(result.out)) {
    indexes.push_back(static_cast<int>(std::lround(re)));
  }
  return indexes;
}

TEST(QfmodRandomInput, DrawsTheDocumentedSequence) {
  // std::mt19937_64 seeded with S. A range of 2^k takes floor(64/k) values of k bits from
  // each output, lowest first; any other range M takes the next output x >= 2^64 mod M,
  // mod M. Worked out independently of this code base; any standard library must give these.
  const std::vector<int> bitSymbols = {3, 2, 6, 4, 3, 6, 4, 7, 3, 5, 5,
                                       3, 7, 3, 7, 3, 4, 2, 5, 0, 1, 4};
  const struct {
    std::string points;
    std::vector<std::string> args;
    std::vector<int> expected;
  } cases[] = {
      {"0,1,2,3,4",
       {"--input-type", "integer", "--random", "10", "--seed", "7"},
       {0, 0, 3, 1, 1, 3, 4, 3, 1, 0}},
      // 21 values from the first output, the rest from the second.
      {"0,1,2,3,4,5,6,7",
       {"--input-type", "integer", "--random", "25"},  // the default seed, 1
       {0, 5, 5, 7, 6, 0, 2, 3, 3, 7, 6, 7, 5, 2, 7, 5, 5, 0, 1, 1, 2, 6, 1, 1, 5}},
      {"0,1,2,3,4,5,6,7",
       {"--input-type", "integer", "--random", "6", "--seed", "18446744073709551615"},
       {4, 4, 1, 4, 4, 7}},
      // Bit input, binary labels: three bits a symbol, the 22nd across two outputs; the
      // stream is the same whatever the frame size.
      {"0,1,2,3,4,5,6,7", {"--ordering", "binary", "--random", "22", "--seed", "42"}, bitSymbols},
      {"0,1,2,3,4,5,6,7",
       {"--ordering", "binary", "--input-dims", "6", "--random", "22", "--seed", "42"},
       bitSymbols},
      {"0,1,2,3,4,5,6,7",
       {"--ordering", "binary", "--input-dims", "66", "--random", "22", "--seed", "42"},
       bitSymbols},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drawnIndexes(c.points, c.args), c.expected) << c.args.back();
  }
}

// Small frames are served from values drawn in bulk, large ones drawn in place: frames that
// straddle the bulk draws, and frames of either kind, give the same stream.
TEST(QfmodRandomInput, TheStreamIsTheSameWhateverTheFrameSize) {
  const std::string points = "0,1,2,3,4,5,6,7";
  auto drawn = [&points](const std::string& dims) {
    return drawnIndexes(
        points, {"--ordering", "binary", "--input-dims", dims, "--random", "6000", "--seed", "5"});
  };
  const std::vector<int> oneSymbol = drawn("3");
  ASSERT_EQ(oneSymbol.size(), 6000u);
  for (const std::string dims : {"3000", "4500", "18000"})
    EXPECT_EQ(drawn(dims), oneSymbol) << dims;
}

TEST(QfmodRandomInput, GivesValidSymbolsOfEveryValue) {
  // Integers 0 to M-1 for M = 5, bits for 8-QAM's three-bit labels: nothing the block
  // refuses, and every value turns up.
  const auto integers = drawnIndexes("0,1,2,3,4", {"--input-type", "integer", "--random", "500"});
  ASSERT_EQ(integers.size(), 500u);
  EXPECT_EQ(std::set<int>(integers.begin(), integers.end()), (std::set<int>{0, 1, 2, 3, 4}));

  auto qam = runQfmod({"modulate", "--m-ary", "8", "--random", "300", "--seed", "3"});
  ASSERT_EQ(qam.status, 0) << qam.err;
  std::set<std::pair<double, double>> points;
  for (const auto& sample : qftest::parseSamples(qam.out)) points.insert(sample);
  EXPECT_EQ(points.size(), 8u);
}

TEST(QfmodRandomInput, SeedsGiveReproducibleRuns) {
  const std::vector<std::string> base = {
      "modulate", "--scheme",       "oqpsk",    "--m-ary", "4", "--samples-per-symbol",
      "2",        "--sample-based", "--random", "50"};
  auto run = [&](const std::string& seed) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--seed", seed});
    auto result = runQfmod(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  const std::string first = run("9");
  EXPECT_EQ(qftest::splitLines(first).size(), 50u * 4);
  EXPECT_EQ(run("9"), first);
  EXPECT_NE(run("10"), first);
}

TEST(QfmodRandomInput, RefusedCounts) {
  const qftest::Refusal cases[] = {
      {{"--random", "3", "--input-dims", "8"},
       "qfmod: --random 3: 12 input values (4 a symbol) are not a whole number of frames of 8\n"},
      {{"--random", "-5"},
       "qfmod: --random: \"-5\" is not a whole number from 0 to 18446744073709551615\n"},
      {{"--random", "18446744073709551616"},
       "qfmod: --random: \"18446744073709551616\" is not a whole number from 0 to "
       "18446744073709551615\n"},
      {{"--random", "18446744073709551615"},
       "qfmod: --random 18446744073709551615: too many symbols\n"},
      {{"--random", "4", "--seed", "x"},
       "qfmod: --seed: \"x\" is not a whole number from 0 to 18446744073709551615\n"},
      {{"--random", "4", "--input", "-"}, "qfmod: --input excludes --random\n"},
      {{"--seed", "4"}, "qfmod: --seed requires --random\n"},
      {{}, "qfmod: modulate: give --input FILE or --random COUNT\n"},
  };
  qftest::expectRefused({"modulate"}, cases);
}

}  // namespace
