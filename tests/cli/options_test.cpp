// qfmod's command line itself: help, version, and what is not a valid command line.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

TEST(QfmodOptions, HelpListsEveryModelOptionWithItsDefault) {
  auto result = runQfmod({"modulate", "--help"});
  ASSERT_EQ(result.status, 0);
  // An entry written NAME=value pins the default along with the option, so changing a default
  // means changing it here too. The np.fromfile text is no option but the line of Python that the
  // help must offer for reading the output.
  const char* expected[] = {"--scheme NAME=qam",
                            "--m-ary ARRAY=16",
                            "--input-type NAME=bit",
                            "--ordering NAME=gray",
                            "--power-type NAME=average",
                            "--min-distance ARRAY=2",
                            "--avg-power ARRAY=1",
                            "--peak-power ARRAY=1",
                            "--phase-offset ARRAY=0",
                            "--samples-per-symbol,--sps ARRAY=1",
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
                            "--input-format FORMAT=text",
                            "--random COUNT",
                            "--seed S=1",
                            "--output",
                            "--format FORMAT=text",
                            "np.fromfile(f, np.complex64)",
                            "--tune",
                            "--progress",
                            "--quiet"};
  // Each text is checked with EXPECT, so one run reports all those that are missing instead of
  // stopping at the first.
  for (const char* text : expected) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

// The help entries of options: each starts on a line "  -..." and runs on over indented lines.
std::vector<std::string> optionEntries(const std::string& help) {
  std::vector<std::string> entries;
  // Set while the lines being read belong to an entry, so that indented text elsewhere in the
  // help, under no option, is not taken up.
  bool inOption = false;
  for (const std::string& line : qftest::splitLines(help)) {
    // Calling rfind with position 0 can match at the start of the line alone, which makes it a
    // test for a prefix.
    if (line.rfind("  -", 0) == 0) {
      entries.push_back(line);
      inOption = true;
    } else if (inOption && line.rfind("        ", 0) == 0) {
      // The continuation keeps its own indent of eight or more spaces, so a run of spaces always
      // separates it from the first line. The test below uses that to cut off an option's name
      // even when the name has the first line to itself.
      entries.back() += " " + line;
    } else {
      // A blank line or a heading closes the entry, and indented lines after it are skipped until
      // another option starts.
      inOption = false;
    }
  }
  return entries;
}

// The empty command stands for qfmod's own help. For each command listed, an option's entry has to
// show a default, say that it is required, or explain the default in words.
TEST(QfmodOptions, EverySubcommandsHelpGivesEachDefaultAndAnExample) {
  for (const std::string command : {"", "call", "compile", "constellation", "modulate", "plot"}) {
    auto result = runQfmod(command.empty() ? std::vector<std::string>{"--help"}
                                           : std::vector<std::string>{command, "--help"});
    EXPECT_EQ(result.status, 0) << command;
    EXPECT_EQ(result.err, "") << command;
    EXPECT_NE(result.out.find("Example"), std::string::npos) << command;
    const auto entries = optionEntries(result.out);
    // Without a lower bound the loop below would pass on a help text in which no entries were
    // recognised. Two is the least that shows an option besides --help.
    EXPECT_GE(entries.size(), 2u) << command;
    for (const std::string& entry : entries) {
      // These two take no value and just print something, so there is no default to state.
      if (entry.rfind("  -h,--help", 0) == 0 || entry.rfind("  --version", 0) == 0) continue;
      // The search starts at 2 to step over the entry's own indent. From "  --seed S=1  text" it
      // keeps "  --seed S=1"; where no second gap exists, find gives npos and the whole entry is
      // kept.
      const std::string left = entry.substr(0, entry.find("  ", 2));
      // An equals sign counts in the left part alone, since the description may contain one for
      // other reasons. The words REQUIRED and default may stand anywhere in the entry.
      const bool hasDefault = left.find('=') != std::string::npos ||
                              entry.find("REQUIRED") != std::string::npos ||
                              entry.find("default") != std::string::npos;
      EXPECT_TRUE(hasDefault) << command << ": " << entry;
    }
  }
}

TEST(QfmodOptions, UsageErrorsNameWhatIsWrongOnOneLine) {
  const std::string withNul = (qftest::tempDir() / "nul.txt").string();
  // The length of 10 is needed because the string would otherwise end at the NUL. The unnamed
  // stream is destroyed at the end of the statement, which closes the file before qfmod reads it.
  std::ofstream(withNul, std::ios::binary) << std::string("0 1 a\0b 1\n", 10);
  // Rows of escaped bytes show where the line is drawn. The bytes c2 9b are valid UTF-8 but encode
  // a control character, so they are escaped. In the next row ff cannot occur in UTF-8, c3 lacks
  // its second byte, ed a0 80 encodes a surrogate and e0 80 af is an overlong form. The accented
  // letters, the euro sign and the four-byte character after them pass unchanged. The literal with
  // c2 9b is split because a hex escape would take the digit 2 after it as its own.
  const qftest::Refusal cases[] = {
      {{"compile", "--samples-per-simbol", "2"},
       "qfmod: unknown option --samples-per-simbol for qfmod compile (did you mean "
       "--samples-per-symbol?); qfmod compile --help lists the options\n"},
      {{"plot", "--output", "x.svg"},
       "qfmod: unknown option --output for qfmod plot; qfmod plot --help lists the options\n"},
      {{"--modul", "x.so", "call"},
       "qfmod: unknown option --modul for qfmod (did you mean --module?); qfmod --help lists "
       "the options\n"},
      {{"transmit", "--input", "x"},
       "qfmod: unknown subcommand \"transmit\"; expected call, compile, constellation, modulate, "
       "plot, demodulate, receive, channel or ber\n"},
      {{"modulate", "--input", "/nonexistent/in.txt"},
       "qfmod: Cannot read input file /nonexistent/in.txt: No such file or directory\n"},
      {{"modulate", "--random", "1", "--output", "/nonexistent/out.cf32"},
       "qfmod: Cannot write output file /nonexistent/out.cf32: No such file or directory\n"},
      {{"constellation", "--const-real", "1,0;-1"},
       "qfmod: --const-real: Invalid array literal \"1,0;-1\": its rows have different lengths\n"},
      {{"compile", "--power-type", "avg"},
       "qfmod: --power-type: unknown name \"avg\"; expected min-distance, average or peak (or "
       "their codes 1 to 3)\n"},
      {{"compile", "--input-type", "bits"},
       "qfmod: --input-type: unknown name \"bits\"; expected bit or integer (or their codes 1 "
       "to 2)\n"},
      {{"--module", "/nonexistent/q.so", "compile"},
       "qfmod: Cannot load block module /nonexistent/q.so: /nonexistent/q.so: cannot open shared "
       "object file: No such file or directory\n"},
      // Echoed text keeps the message on one line.
      {{"compile", "--m-ary", "1\n2"},
       "qfmod: --m-ary: Invalid array literal \"1\\n2\": \"1\\n2\" is not a number\n"},
      {{"modulate", "--input", "in\t\x1b[2J\r.txt"},
       "qfmod: Cannot read input file in\\t\\x1b[2J\\r.txt: No such file or directory\n"},
      // A NUL byte read from a file, C1 controls and bytes that are no UTF-8 are escaped too;
      // valid UTF-8 is not.
      {{"modulate", "--input", withNul},
       "qfmod: Input value 2 in " + withNul + " is not a number: \"a\\x00b\"\n"},
      {{"compile", "--m-ary", std::string("1\xc2\x9b") + "2\xc2\x85"},
       "qfmod: --m-ary: Invalid array literal \"1\\xc2\\x9b2\\xc2\\x85\": "
       "\"1\\xc2\\x9b2\\xc2\\x85\" is not a number\n"},
      {{"modulate", "--input", "in\xff\xc3\xed\xa0\x80\xe0\x80\xaf.txt"},
       "qfmod: Cannot read input file in\\xff\\xc3\\xed\\xa0\\x80\\xe0\\x80\\xaf.txt: "
       "No such file or directory\n"},
      {{"modulate", "--input", "d\xc3\xa9j\xc3\xa0-\xe2\x82\xac-\xf0\x9f\x93\xa1.txt"},
       "qfmod: Cannot read input file d\xc3\xa9j\xc3\xa0-\xe2\x82\xac-\xf0\x9f\x93\xa1.txt: "
       "No such file or directory\n"},
  };
  // Each row carries its full command line, options before the subcommand included, so nothing is
  // put in front of it.
  qftest::expectRefused({}, cases);
}

TEST(QfmodOptions, Version) {
  auto result = runQfmod({"--version"});
  EXPECT_EQ(result.status, 0);
  // The whole output is compared, so a new version number has to be entered here too.
  EXPECT_EQ(result.out, "qfmod 0.1.0\n");
}

TEST(QfmodOptions, BadCommandLinesExitOneWithOneLine) {
  // The first row is qfmod with no arguments at all. The two rows with a pair of options hold
  // settings that exclude each other, --m-ary lacks its value, and the last row gives modulate no
  // source of input. The wording is left open here; the status, the single line and the prefix are
  // not.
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
    // Calling back on an empty vector is undefined, so the row without arguments needs its own
    // label.
    EXPECT_EQ(result.status, 1) << (args.empty() ? "" : args.back());
    EXPECT_EQ(qftest::splitLines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("qfmod: ", 0), 0u) << result.err;
  }
}

// An empty value, given as '' or as --NAME=, is the empty array for every dialog parameter
// and reaches the block's own checks; an empty signal option is refused by its name.
TEST(QfmodOptions, EmptyValuesAreEmptyArraysForParametersOnly) {
  // These messages are compared letter for letter, so the space at the start of some of them
  // belongs to the block's text and must stay.
  const std::string samples =
      "Samples per symbol parameter must be a scalar positive real integer value";
  const std::string constellation = " Signal Constellation parameter must be defined.";
  const std::string inputType = "Input type parameter is outside of expected range.";
  const std::string svg = (qftest::tempDir() / "empty_value.svg").string();
  // The leading space separates this text from the option name that the rows put before it. The
  // upper limit is the largest signed 32-bit integer.
  const std::string dims =
      " Invalid dimensions \"\": expected W or RxC with whole numbers from 0 to 2147483647";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string lastErrLine;
  };
  // Both spellings, a separate '' and a bare --NAME=, appear because they take different ways
  // through the command line. Where --ordering 1 follows an empty value, it must still be read as
  // an option of its own and not as the missing value. An empty --min-distance is accepted beside
  // --power-type average, so empty is not wrong in itself: the block decides. Times, offset,
  // dimensions and file names end with status 1 instead.
  const Case cases[] = {
      {{"compile", "--input-type", "", "--ordering", "1"}, 2, inputType},
      {{"compile", "--input-type=", "--ordering", "1"}, 2, inputType},
      {{"compile", "--input-type", ""}, 2, inputType},
      {{"compile", "--input-type="}, 2, inputType},
      {{"compile", "--scheme", "qam", "--m-ary", "16", "--power-type", "average", "--min-distance",
        ""},
       0,
       ""},
      {{"compile", "--scheme", "general", "--const-imag", ""}, 2, constellation},
      {{"compile", "--scheme", "general", "--const-real="}, 2, constellation},
      {{"compile", "--samples-per-symbol", ""}, 2, samples},
      {{"constellation", "--samples-per-symbol="}, 2, samples},
      {{"modulate", "--random", "4", "--samples-per-symbol", ""}, 2, samples},
      {{"plot", "--svg", svg, "--samples-per-symbol", ""}, 2, samples},
      {{"compile", "--input-dims", ""}, 1, "qfmod: --input-dims:" + dims},
      {{"modulate", "--random", "4", "--output-dims="}, 1, "qfmod: --output-dims:" + dims},
      {{"constellation", "--sample-time", ""}, 1, "qfmod: --sample-time: \"\" is not a number"},
      {{"plot", "--svg", svg, "--output-sample-time="},
       1,
       "qfmod: --output-sample-time: \"\" is not a number"},
      {{"compile", "--offset", "", "--ordering", "1"}, 1, "qfmod: --offset: \"\" is not a number"},
      {{"modulate", "--random", "4", "--output", ""},
       1,
       "qfmod: --output: give a file name, or - for standard output"},
  };
  for (const Case& c : cases) {
    const auto result = runQfmod(c.args);
    std::string where;
    // The quotes make an empty argument visible in a failure report, where it would otherwise
    // vanish between two spaces.
    for (const std::string& arg : c.args) where += " '" + arg + "'";
    EXPECT_EQ(result.status, c.status) << where << ": " << result.err;
    // Status 1 comes from qfmod itself, so its one line has to be the whole of standard error. For
    // status 2 just the last line, the block's message, is fixed, and for status 0 that line is
    // expected to be empty.
    if (c.status == 1) {
      EXPECT_EQ(result.err, c.lastErrLine + "\n") << where;
    } else {
      EXPECT_EQ(result.lastErrLine(), c.lastErrLine) << where;
    }
  }
}

}  // namespace
