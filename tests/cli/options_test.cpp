// qfmod's command line itself: help, version, and what is not a valid command line.
#include <gtest/gtest.h>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

TEST(QfmodOptions, HelpListsEveryModelOptionWithItsDefault) {
  auto result = runQfmod({"modulate", "--help"});
  ASSERT_EQ(result.status, 0);
  const char* expected[] = {"--scheme NAME=qam",
                            "--m-ary ARRAY=16",
                            "--input-type NAME=bit",
                            "--ordering NAME=gray",
                            "--power-type NAME=average",
                            "--min-distance ARRAY=2",
                            "--avg-power ARRAY=1",
                            "--peak-power ARRAY=1",
                            "--phase-offset ARRAY=0",
                            "--samples-per-symbol ARRAY=1",
                            "--const-real ARRAY=1,0,-1,0",
                            "--const-imag ARRAY=0,1,0,-1",
                            "--frame-based",
                            "--sample-based",
                            "--frame-unresolved",
                            "--input-dims",
                            "--output-dims",
                            "--sample-time T=1",
                            "--output-sample-time",
                            "--offset O=0",
                            "--input",
                            "--output",
                            "--format FORMAT=text",
                            "--tune"};
  for (const char* text : expected) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

TEST(QfmodOptions, Version) {
  auto result = runQfmod({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "qfmod 0.1.0\n");
}

TEST(QfmodOptions, BadCommandLinesExitOneWithOneLine) {
  const std::vector<std::string> cases[] = {
      {},
      {"transmit"},
      {"compile", "--no-such-option"},
      {"compile", "--sample-based", "--frame-unresolved"},
      {"compile", "--sample-time", "1", "--output-sample-time", "1"},
      {"compile", "--m-ary"},
      {"modulate"},
  };
  for (const auto& args : cases) {
    auto result = runQfmod(args);
    EXPECT_EQ(result.status, 1) << (args.empty() ? "" : args.back());
    EXPECT_EQ(qftest::splitLines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("qfmod: ", 0), 0u) << result.err;
  }
}

}  // namespace
