// A model's clock given as a rate or as a period: the period a rate makes on each side, the
// rate a recording states (the one given, to the last digit), what cannot be given together,
// and the notes for a period that looks like a rate and a recording without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/qfmod_runner.h"

namespace {

using nlohmann::json;
using qftest::readFile;
using qftest::runQfmod;
using qftest::withArgs;

// Checks how qfmod turns a clock option into periods and a recorded sample rate, by running the
// command and reading back its JSON output or the metadata beside a recording. The two helpers
// belong together: one builds a data path with a fixed suffix, the other derives the metadata path
// from that suffix. Tests reuse recording names, so each reads its metadata before the next run
// writes over it. Further tests cover refused combinations and values, the notes on stderr and the
// help text.
std::string recordingPath(const std::string& name) {
  return (qftest::tempDir() / name).string() + ".sigmf-data";
}

// Swaps the last four characters, "data", for "meta", so the path must end as recordingPath ends
// it: x.sigmf-data becomes x.sigmf-meta. A missing file reads as empty text, which makes the parse
// throw and the test fail.
json recordedGlobal(const std::string& dataPath) {
  std::string meta = dataPath;
  meta.replace(meta.size() - 4, 4, "meta");
  return json::parse(readFile(meta)).at("global");
}

TEST(QfmodRates, ARateMakesThePeriodOfAStepAndIsRecordedAsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    double outputPeriod;  // exactly what the option's rate makes
    // Equal to the output period when frame-based. When sample-based it is the time of one symbol,
    // so 8 samples at 8e6 a second give 1e-6.
    double inputPeriod;
    // Samples a second at the output: a symbol rate of 1e6 becomes 8e6 at 8 samples a symbol, and
    // 16e6 for OQPSK, which puts out 2 * 8.
    double recorded;
  };
  // 16-QAM, N = 8: 20 bits a frame are 5 symbols, 40 samples. 40 / (40 / 8e6) is
  // 7999999.999999999, so a rate worked back from the period would show.
  const Case cases[] = {
      {"frame-based: a frame of 40 samples",
       {"--input-dims", "20", "--sample-rate", "8e6"},
       40 / 8e6,
       40 / 8e6,
       8e6},
      {"frame-based from the symbol rate: 8 samples a symbol",
       {"--input-dims", "20", "--symbol-rate", "1e6"},
       40 / 8e6,
       40 / 8e6,
       8e6},
      {"sample-based: one sample", {"--sample-based", "--sample-rate", "8e6"}, 1 / 8e6, 1e-6, 8e6},
      {"sample-based OQPSK from the symbol rate: 2N samples a symbol",
       {"--scheme", "oqpsk", "--sample-based", "--symbol-rate", "1e6"},
       1 / 16e6,
       1e-6,
       16e6},
      {"a rate with more digits than a period keeps",
       {"--input-dims", "4", "--sample-rate", "6144000.123456789"},
       8 / 6144000.123456789,
       8 / 6144000.123456789,
       6144000.123456789},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case shares N = 8, the factor used in the expected numbers above.
    const std::vector<std::string> model = withArgs({"--samples-per-symbol", "8"}, c.args);
    auto compiled = runQfmod(withArgs({"compile"}, model));
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    const json ports = json::parse(compiled.out);
    // Doubles are compared exactly here and below, with no tolerance. A value that is off in its
    // last digit, like the 7999999.999999999 above, must fail.
    EXPECT_EQ(ports["output"]["sampleTime"].get<double>(), c.outputPeriod);
    EXPECT_EQ(ports["input"]["sampleTime"].get<double>(), c.inputPeriod);
    EXPECT_EQ(ports["output"]["sampleRate"].get<double>(), c.recorded);

    const std::string data = recordingPath("rate");
    // Twenty symbols fill whole frames in the frame-based cases: four frames of 20 bits, or twenty
    // of 4 bits.
    auto recorded =
        runQfmod(withArgs(withArgs({"modulate"}, model), {"--random", "20", "--output", data}));
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // A recording with a stated rate draws no note, unlike the one without a clock further down.
    EXPECT_EQ(recorded.err, "");
    const json global = recordedGlobal(data);
    EXPECT_EQ(global.at("core:sample_rate").get<double>(), c.recorded);
    // The period it made, with which the same model compiles again.
    EXPECT_EQ(global.at("quarnelflux:output_sample_time").get<double>(), c.outputPeriod);
    // Only the output period is stored, so the metadata does not give the clock in two forms.
    EXPECT_FALSE(global.contains("quarnelflux:sample_time"));
  }
}

TEST(QfmodRates, TheSamplesDoNotDependOnHowTheClockIsGiven) {
  const std::vector<std::string> qam = {
      "modulate", "--samples-per-symbol", "8", "--random", "64", "--format", "cf32"};
  // Two names are needed because both recordings are compared after both runs.
  const std::string one = recordingPath("one-symbol"), many = recordingPath("many-symbols");
  ASSERT_EQ(runQfmod(withArgs(qam, {"--sample-rate", "8e6", "--output", one})).status, 0);
  // 256 bits are 64 symbols of 4 bits, so the whole run is a single frame here. With 8 samples a
  // symbol, 1e6 symbols a second is the same clock as the 8e6 samples above.
  ASSERT_EQ(
      runQfmod(withArgs(qam, {"--input-dims", "256", "--symbol-rate", "1e6", "--output", many}))
          .status,
      0);
  EXPECT_EQ(readFile(one), readFile(many));
  // The third run gives no clock at all and writes to standard output; its bytes must still match
  // the recording's.
  EXPECT_EQ(readFile(one), runQfmod(withArgs(qam, {"--output", "-"})).out);
  EXPECT_EQ(recordedGlobal(one).at("core:sample_rate"),
            recordedGlobal(many).at("core:sample_rate"));
}

TEST(QfmodRates, AShapedRunsRateCountsTheShapedSamples) {
  // The block runs at one sample a symbol and the pulse makes the 8: a symbol rate of 1e6
  // is 8e6 shaped samples a second, the block's output period a symbol's 1e-6.
  const std::vector<std::string> shaped = {
      "modulate", "--samples-per-symbol", "8", "--pulse", "rrc", "--random", "16"};
  // Both spellings describe one clock, 1e6 * 8 = 8e6, so the two runs must record the same pair of
  // numbers.
  for (const auto& clock : {std::vector<std::string>{"--symbol-rate", "1e6"},
                            std::vector<std::string>{"--sample-rate", "8e6"}}) {
    const std::string data = recordingPath("shaped");
    auto result = runQfmod(withArgs(withArgs(shaped, clock), {"--output", data}));
    ASSERT_EQ(result.status, 0) << result.err;
    const json global = recordedGlobal(data);
    EXPECT_EQ(global.at("core:sample_rate").get<double>(), 8e6) << clock[0];
    // The two recorded values are not reciprocals here: 1 / 8e6 is 1.25e-7, while the block's own
    // period stays at one symbol.
    EXPECT_EQ(global.at("quarnelflux:output_sample_time").get<double>(), 1e-6) << clock[0];
  }
}

TEST(QfmodRates, OneClockAtMostAndARateMustBePositiveAndFinite) {
  // The order of this list matters: the message is expected to name the earlier option first, and
  // the loops below also pass the options in that order.
  const std::vector<std::string> clocks = {"--sample-time", "--output-sample-time", "--sample-rate",
                                           "--symbol-rate"};
  for (size_t i = 0; i < clocks.size(); ++i) {
    // Starting at i + 1 takes each pair once and never an option with itself, which makes six
    // pairs from four options.
    for (size_t j = i + 1; j < clocks.size(); ++j) {
      auto both = runQfmod({"compile", clocks[i], "1", clocks[j], "1"});
      EXPECT_EQ(both.status, 1) << clocks[i] << " " << clocks[j];
      EXPECT_EQ(both.err, "qfmod: " + clocks[i] + " excludes " + clocks[j] + "\n");
    }
  }
  // The last row has a rate that is finite by itself, but 8 * 1e308 exceeds the largest double,
  // about 1.8e308. "8 MHz" fails earlier than the sign and range checks, as text that is not a
  // number.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--sample-rate", "0"}, "--sample-rate: \"0\" is not a positive finite number"},
      {{"--sample-rate", "-8e6"}, "--sample-rate: \"-8e6\" is not a positive finite number"},
      {{"--symbol-rate", "inf"}, "--symbol-rate: \"inf\" is not a positive finite number"},
      {{"--symbol-rate", "nan"}, "--symbol-rate: \"nan\" is not a positive finite number"},
      {{"--sample-rate", "8 MHz"}, "--sample-rate: \"8 MHz\" is not a number"},
      {{"--samples-per-symbol", "8", "--symbol-rate", "1e308"},
       "--symbol-rate: \"1e308\" times 8 output samples a symbol is not a finite sample rate"},
  };
  for (const auto& [args, message] : refused) {
    for (const std::string subcommand : {"compile", "modulate"}) {
      std::vector<std::string> command = withArgs({subcommand}, args);
      // modulate also needs a source of symbols; without one it could stop on that error instead
      // of the one expected here.
      if (subcommand == "modulate") command = withArgs(command, {"--random", "1"});
      auto result = runQfmod(command);
      EXPECT_EQ(result.status, 1) << subcommand << " " << args.back();
      EXPECT_EQ(result.err, "qfmod: " + message + "\n") << subcommand;
    }
  }
}

TEST(QfmodRates, NotesAPeriodThatLooksLikeARateAndARecordingWithoutOne) {
  struct Case {
    std::vector<std::string> args;
    std::string note;  // empty: none
  };
  // The rows fix both sides of the limit: a period of 1 second passes silently and 2 draws the
  // note. The note repeats the number as typed, 1e6 and not 1000000.
  const Case cases[] = {
      {{"--sample-time", "1e6"},
       "qfmod: note: --sample-time 1e6 is a time in seconds, the period of a whole input frame, "
       "not a rate; give --sample-rate 1e6 for 1e6 output samples a second\n"},
      {{"--sample-based", "--output-sample-time", "2"},
       "qfmod: note: --output-sample-time 2 is a time in seconds, the period of one output "
       "sample, not a rate; give --sample-rate 2 for 2 output samples a second\n"},
      {{"--sample-time", "1"}, ""},
      {{"--sample-rate", "1e6"}, ""},
  };
  for (const Case& c : cases) {
    for (const std::string subcommand : {"compile", "constellation", "modulate"}) {
      std::vector<std::string> args = withArgs({subcommand}, c.args);
      if (subcommand == "modulate") args = withArgs(args, {"--random", "1"});
      auto result = runQfmod(args);
      // A note is advice only, so the command still succeeds.
      EXPECT_EQ(result.status, 0) << subcommand << ": " << result.err;
      // modulate writes to standard output here, not to a recording, so the note about a missing
      // rate does not join this one.
      EXPECT_EQ(result.err, c.note) << subcommand << " " << c.args.back();
    }
  }
  // The note comes once the command is good: a usage error stays one line.
  auto refused = runQfmod({"modulate", "--sample-time", "1e6", "--random", "1", "--format", "x"});
  EXPECT_EQ(refused.status, 1);
  // The period of 1e6 would draw a note by itself, so a second line would mean that it was printed
  // before the bad format was found.
  EXPECT_EQ(qftest::splitLines(refused.err).size(), 1u) << refused.err;

  const std::string data = recordingPath("no-rate");
  auto unstated = runQfmod({"modulate", "--random", "4", "--output", data});
  EXPECT_EQ(unstated.status, 0);
  EXPECT_EQ(unstated.err,
            "qfmod: note: the recording states no sample rate (core:sample_rate); give "
            "--sample-rate FS or --symbol-rate RS for one\n");
  // The rate is left out of the metadata, not filled in from a default period.
  EXPECT_FALSE(recordedGlobal(data).contains("core:sample_rate"));
}

TEST(QfmodRates, EachHelpSaysWhatTheClockIsInEachFrameSetting) {
  for (const std::string subcommand : {"compile", "constellation", "modulate", "plot"}) {
    // The help's words, each run of spaces and line breaks read as one space.
    std::string help;
    // The loop binds to a member of the temporary result, which keeps that whole result alive
    // until the loop ends.
    for (char c : runQfmod({subcommand, "--help"}).out) {
      const bool space = c == ' ' || c == '\n';
      // A space is kept only after a character that is not a space, which also drops leading ones:
      // "T=1", a line break and an indented "the" become "T=1 the". The phrases below can then
      // match wherever the help wraps its lines.
      if (!space || (!help.empty() && help.back() != ' ')) help.push_back(space ? ' ' : c);
    }
    // These phrases must use single spaces throughout, since the text they are sought in has no
    // longer runs.
    for (const char* words :
         {"--sample-time T=1 the input's period in seconds, not a rate: frame-based, of a whole "
          "input frame; sample-based, of one input symbol",
          "--output-sample-time T the output's period in seconds instead: frame-based, of a whole "
          "output frame; sample-based, of one output sample",
          "--sample-rate FS output samples a second", "--symbol-rate RS symbols a second"}) {
      EXPECT_NE(help.find(words), std::string::npos) << subcommand << ": " << words;
    }
  }
}

}  // namespace
