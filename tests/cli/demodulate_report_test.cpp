// qfmod demodulate --report and --symbols: the measures read back the noise level the channel
// added, over a table of schemes and Es/N0, and the symbols file holds the symbols' values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::readFile;
using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

// "NAME VALUE UNIT" lines: the value of each, by "NAME UNIT".
std::map<std::string, double> reported(const std::string& err) {
  std::map<std::string, double> values;
  for (const std::string& line : qftest::splitLines(err)) {
    const size_t unit = line.rfind(' ');
    const size_t value = line.rfind(' ', unit - 1);
    if (unit == std::string::npos || value == std::string::npos) continue;
    values[line.substr(0, value) + line.substr(unit)] =
        std::stod(line.substr(value + 1, unit - value - 1));
  }
  return values;
}

struct ReportCase {
  std::vector<std::string> model;
  double esn0;
  // PSK's one amplitude leaves M2M4 exact; a QAM's symbols' own spread of power rules it
  // once the noise is small (at 17 dB, 40000 16-QAM symbols leave it within about 1 dB).
  bool m2m4Holds;
};

TEST(QfmodDemodulateReport, MeasuresReadBackTheNoiseLevel) {
  const ReportCase cases[] = {
      {{"--scheme", "qam", "--m-ary", "16", "--samples-per-symbol", "4"}, 20, false},
      {{"--scheme", "qam", "--m-ary", "16"}, 17, false},
      {{"--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "2"}, 10, true},
      {{"--scheme", "psk", "--m-ary", "8"}, 15, true},
      {{"--scheme", "qam", "--m-ary", "64", "--samples-per-symbol", "2"}, 28, false},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.model[1] + c.model[3] + " at " + std::to_string(c.esn0));
    const std::string clean = tempPath("report_clean.sigmf-data");
    const std::string noisy = tempPath("report_noisy.sigmf-data");
    ASSERT_EQ(
        runQfmod(withArgs({"modulate", "--random", "40000", "--output", clean}, c.model)).status,
        0);
    ASSERT_EQ(
        runQfmod({"channel", clean, "--esn0", std::to_string(c.esn0), "--output", noisy}).status,
        0);
    const auto run = runQfmod({"demodulate", noisy, "--report", "--output", "/dev/null"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<std::string, double> m = reported(run.err);
    EXPECT_NEAR(m.at("SNR dB"), c.esn0, 0.15);
    EXPECT_NEAR(m.at("MER dB"), c.esn0, 0.15);
    EXPECT_NEAR(m.at("EVM rms %"), 100.0 * std::pow(10.0, -c.esn0 / 20.0),
                0.02 * 100.0 * std::pow(10.0, -c.esn0 / 20.0));
    EXPECT_NEAR(m.at("EVM rms dB"), -c.esn0, 0.15);
    if (c.m2m4Holds) {
      EXPECT_NEAR(m.at("SNR M2M4 dB"), c.esn0, 0.3);
    }
  }
  // The figures named: 16-QAM at N = 4 through --esn0 20 reads about 20 dB and 10 %.
  const auto run = runQfmod(
      {"demodulate", tempPath("report_noisy.sigmf-data"), "--report", "--output", "/dev/null"});
  EXPECT_NE(run.err.find("\nMER "), std::string::npos) << run.err;
}

TEST(QfmodDemodulateReport, SymbolsFileHoldsTheValuesAsCf32) {
  // Three QPSK symbols at two samples each: the values are the means of their samples.
  const std::string samples = "1 1\n1 1\n-1 1\n-1 0.5\n0.5 -1\n1.5 -1\n";
  const std::string path = tempPath("report_symbols.cf32");
  const auto run = runQfmod({"demodulate", "--scheme", "psk", "--m-ary", "4",
                             "--samples-per-symbol", "2", "--symbols", path, "--report"},
                            samples);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 3 * 2 * sizeof(float));
  float values[6];
  std::memcpy(values, bytes.data(), sizeof values);
  const float expected[6] = {1, 1, -1, 0.75, 1, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(qftest::splitLines(run.err).front(), "symbols 3");

  const auto refused = runQfmod({"demodulate", "--symbols", "-"}, "1 0\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.lastErrLine(),
            "qfmod: --symbols: give a file name: the values go to standard output");
}

}  // namespace
