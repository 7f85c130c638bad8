// qfmod's pulse shaping: the samples the same whatever the run's framing, the rectangular
// pulse the block's own output, the tail, the recording's pulse fields, the integer
// formats' scale, the refusals, and the plot's spectrum and eye panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::readFile;
using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

// A run's cf32 samples on standard output.
std::string samples(const std::vector<std::string>& args) {
  // Standard error must be empty too, so a note or a clipping warning fails the calling test. As
  // the function returns a value it can only use EXPECT, and a failed run hands back whatever was
  // written.
  const auto result = runQfmod(withArgs(args, {"--format", "cf32", "--output", "-"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  return result.out;
}

std::vector<float> floats(const std::string& bytes) {
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

TEST(QfmodShaping, ShapedSamplesDoNotDependOnHowTheRunIsFramed) {
  struct Case {
    std::vector<std::string> model;
    int symbolValues;  // input values a symbol
  };
  const Case cases[] = {
      {{"--samples-per-symbol", "8", "--pulse", "rrc"}, 4},
      {{"--scheme", "dpsk", "--m-ary", "8", "--samples-per-symbol", "4", "--pulse", "rc",
        "--rolloff", "0.5", "--span", "6"},
       3},
      {{"--scheme", "oqpsk", "--samples-per-symbol", "3", "--pulse", "gaussian", "--bt", "0.5"}, 2},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> run =
        withArgs(withArgs({"modulate"}, c.model), {"--random", "48", "--seed", "5"});
    const std::string oneSymbol = samples(run);
    // Twelve symbols a frame split the 48 symbols into four whole frames; for 8-DPSK that is 12 x
    // 3 = 36 values a frame. A pulse spans several symbols, so the filter has to carry its state
    // over each frame edge to match the run that takes one symbol at a time.
    const std::string frames =
        samples(withArgs(run, {"--input-dims", std::to_string(12 * c.symbolValues)}));
    const std::string sampleBased = samples(withArgs(run, {"--sample-based"}));
    EXPECT_EQ(frames, oneSymbol) << c.model[1];
    EXPECT_EQ(sampleBased, oneSymbol) << c.model[1];
    // Without this, three empty outputs would count as equal.
    EXPECT_FALSE(oneSymbol.empty());
  }
}

TEST(QfmodShaping, TheRectangularPulseIsTheBlocksOwnOutput) {
  const std::vector<std::string> run = {"modulate", "--scheme", "oqpsk", "--samples-per-symbol",
                                        "4",        "--random", "20",    "--seed",
                                        "2"};
  // Naming the rect pulse must give the same bytes as naming no pulse, so asking for the default
  // by name can't send the samples through a filter.
  EXPECT_EQ(samples(withArgs(run, {"--pulse", "rect"})), samples(run));
}

TEST(QfmodShaping, AShapedRunEndsWithTheWholeConvolutionUnlessToldNotTo) {
  // 16-QAM, N = 4, span 10: 41 taps; 30 symbols give 29 x 4 + 41 samples with the tail.
  const std::vector<std::string> run = {
      "modulate", "--samples-per-symbol", "4", "--pulse", "rrc", "--random", "30"};
  const std::string with = samples(run);
  const std::string without = samples(withArgs(run, {"--no-flush"}));
  // The tail is written by default, so --flush adds nothing to a plain shaped run.
  EXPECT_EQ(samples(withArgs(run, {"--flush"})), with);
  EXPECT_EQ(without.size(), 30u * 4 * 8);
  // 116 + 41 = 157 samples against 120 without the tail: the last symbol's pulse runs on for 37
  // samples more.
  EXPECT_EQ(with.size(), (29u * 4 + 41) * 8);
  // The shorter output is an exact prefix of the longer one, so --no-flush only stops early; it
  // neither shifts nor rescales what comes before.
  EXPECT_EQ(with.substr(0, without.size()), without);
}

TEST(QfmodShaping, TuningAShapedRunChangesTheSymbolsFromItsStep) {
  // The input is integers, one value a symbol. --no-flush keeps the length at 40 x 4 samples,
  // which lets the indexes below be worked out from symbol numbers alone.
  const std::vector<std::string> run = {
      "modulate", "--scheme",     "psk",     "--m-ary",
      "4",        "--input-type", "integer", "--samples-per-symbol",
      "4",        "--pulse",      "rrc",     "--random",
      "40",       "--seed",       "9",       "--no-flush"};
  const std::vector<float> plain = floats(samples(run));
  const std::vector<float> tuned = floats(samples(withArgs(run, {"--tune", "20:phase-offset=1"})));
  ASSERT_EQ(plain.size(), 40u * 4 * 2);
  ASSERT_EQ(tuned.size(), plain.size());
  // Before symbol 20's pulse begins to reach the output (one span earlier), nothing differs.
  const size_t firstReached = (20 - 5) * 4 * 2;
  for (size_t i = 0; i < firstReached; ++i) ASSERT_EQ(plain[i], tuned[i]) << i;
  // From symbol 30 on, at 8 floats a symbol, the outputs must differ. If the tuning were ignored,
  // the equality check above would still pass and only this one would fail.
  EXPECT_NE(std::vector<float>(plain.begin() + 30 * 8, plain.end()),
            std::vector<float>(tuned.begin() + 30 * 8, tuned.end()));
}

TEST(QfmodShaping, ARecordingStatesThePulseTheDelayAndTheShapedRate) {
  const std::string base = tempPath("shaped");
  const auto result = runQfmod({"modulate", "--scheme", "oqpsk", "--samples-per-symbol", "4",
                                "--pulse", "rrc", "--rolloff", "0.25", "--sample-time", "1e-3",
                                "--random", "8", "--flush", "--output", base + ".sigmf-data"});
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json global = nlohmann::json::parse(readFile(base + ".sigmf-meta"))["global"];
  EXPECT_EQ(global["quarnelflux:pulse"], "rrc");
  // 0.25 has an exact binary form, so it can be compared with plain equality after its trip
  // through JSON.
  EXPECT_EQ(global["quarnelflux:rolloff"], 0.25);
  EXPECT_EQ(global["quarnelflux:span"], 10);
  EXPECT_EQ(global["quarnelflux:delay"], 40);  // span x 2N / 2 for OQPSK
  EXPECT_EQ(global["quarnelflux:flush"], true);
  // The recorded figure is the N that was asked for, 4, although an OQPSK symbol fills 2N = 8
  // samples. The delay of 40 samples and the 8000 Hz rate both come from the 8.
  EXPECT_EQ(global["quarnelflux:samples_per_symbol"], 4);
  EXPECT_DOUBLE_EQ(global["core:sample_rate"].get<double>(), 8000.0);  // 2N a millisecond
  EXPECT_NE(global["core:description"].get<std::string>().find("root-raised-cosine pulse"),
            std::string::npos);
  // The rectangular hold is recorded too, with no delay.
  const std::string rect = tempPath("rect");
  ASSERT_EQ(runQfmod({"modulate", "--random", "4", "--output", rect + ".sigmf-data"}).status, 0);
  const nlohmann::json held = nlohmann::json::parse(readFile(rect + ".sigmf-meta"))["global"];
  EXPECT_EQ(held["quarnelflux:pulse"], "rect");
  EXPECT_EQ(held["quarnelflux:delay"], 0);
}

TEST(QfmodShaping, TheIntegerFormatsDefaultScaleLeavesRoomForTheFiltersPeaks) {
  // A small rolloff makes the pulse ring longer, so neighbouring symbols add up to higher peaks.
  // Over 4000 symbols some go well beyond the constellation's own largest value, and a scale set
  // from the points alone would clip them.
  const auto result =
      runQfmod({"modulate", "--samples-per-symbol", "8", "--pulse", "rrc", "--rolloff", "0.2",
                "--random", "4000", "--format", "ci16", "--output", tempPath("shaped.ci16")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");  // nothing clipped
}

TEST(QfmodShaping, RefusesWhatAShapedRunCannotTake) {
  const std::vector<std::string> run = {"modulate", "--random", "4"};
  // Added to the cases that have to get past the check for at least two samples a symbol, so that
  // the option under test is the one refused.
  const std::string two[] = {"--samples-per-symbol", "2"};
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--pulse", "sinc"}, "qfmod: --pulse: \"sinc\" is not rect, rrc, rc or gaussian"},
      {{"--pulse", "rrc", "--rolloff", "0", two[0], two[1]},
       "qfmod: --rolloff must be greater than 0 and at most 1, not 0"},
      {{"--pulse", "gaussian", "--bt", "-1", two[0], two[1]},
       "qfmod: --bt must be greater than 0 and at most 100, not -1"},
      {{"--pulse", "gaussian", "--bt", "1e200", two[0], two[1]},
       "qfmod: --bt must be greater than 0 and at most 100, not 1e+200"},
      {{"--pulse", "rrc", "--span", "0", two[0], two[1]},
       "qfmod: --span must be a whole number of symbols from 1 to 256, not 0"},
      {{"--pulse", "rrc", "--span", "x"},
       "qfmod: --span: \"x\" is not a whole number from 0 to 18446744073709551615"},
      {{"--pulse", "gaussian", "--rolloff", "0.5"},
       "qfmod: --rolloff: applies to --pulse rrc or rc only"},
      {{"--pulse", "rrc", "--bt", "0.5"}, "qfmod: --bt: applies to --pulse gaussian only"},
      {{"--span", "4"}, "qfmod: --span: applies to --pulse rrc, rc or gaussian only"},
      {{"--flush"}, "qfmod: --flush: applies to a shaped pulse (--pulse rrc, rc or gaussian) only"},
      {{"--no-flush"},
       "qfmod: --no-flush: applies to a shaped pulse (--pulse rrc, rc or gaussian) only"},
      {{"--pulse", "rrc", "--samples-per-symbol", "2.5"},
       "qfmod: --samples-per-symbol must be one whole number from 2 to 1048575 with a shaped "
       "pulse"},
      {{"--pulse", "gaussian"},
       "qfmod: --samples-per-symbol must be at least 2 with a shaped pulse, which one sample a "
       "symbol cannot carry: give 2 or more, or the rect pulse"},
      {{"--pulse", "rrc", "--output-dims", "8", two[0], two[1]},
       "qfmod: --output-dims: a shaped pulse's output follows the input; give --input-dims"},
      {{"--pulse", "rrc", "--tune", "1:samples-per-symbol=2", two[0], two[1]},
       "qfmod: --tune 1:samples-per-symbol=2: a shaped pulse keeps its samples a symbol for the "
       "run"},
  };
  for (const auto& [options, message] : cases) {
    const auto result = runQfmod(withArgs(run, options));
    EXPECT_EQ(result.status, 1) << message;
    // The whole of standard error is compared, so a second line or a missing newline fails as
    // well. Cases that also run at one sample a symbol thereby fix which complaint comes first:
    // --rolloff with a gaussian pulse is reported before the sample count.
    EXPECT_EQ(result.err, message + "\n");
  }
}

// Random integer input of `count` symbols of M points, as a text file.
std::string integerInput(const std::string& name, int m, int count) {
  std::string text;
  // A fixed starting state makes the sequence the same on every call. It must not be zero, because
  // the shifts and exclusive-ors below would then give zero for ever.
  uint64_t state = 88172645463325252ULL;
  for (int i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The remainder keeps each value in 0 to m - 1, so m must be positive. Each value ends with a
    // newline, the last included, and the test that trims lines from the end depends on that.
    text += std::to_string(state % static_cast<uint64_t>(m)) + "\n";
  }
  return qftest::writeTempFile(name, text);
}

TEST(QfmodShaping, DemodulatingARecordingThroughTheMatchedFilterGivesTheInputBack) {
  struct Case {
    std::string scheme;
    int m;
    std::vector<std::string> pulse;
  };
  // Every scheme with rrc at an M whose points' spacing its residual interference stays
  // under; rc sampled at its peaks; Gaussian pulses where their interference allows.
  const Case cases[] = {
      {"qam", 16, {"--pulse", "rrc"}},
      {"qam", 1024, {"--pulse", "rrc"}},
      {"psk", 8, {"--pulse", "rrc", "--rolloff", "0.2"}},
      {"dpsk", 8, {"--pulse", "rrc"}},
      {"pam", 8, {"--pulse", "rrc", "--span", "6"}},
      {"general", 4, {"--pulse", "rrc"}},
      {"oqpsk", 4, {"--pulse", "rrc"}},
      {"qam", 64, {"--pulse", "rc"}},
      {"oqpsk", 4, {"--pulse", "gaussian", "--bt", "0.3"}},
      {"qam", 16, {"--pulse", "gaussian", "--bt", "0.5"}},
  };
  for (const Case& c : cases) {
    const std::string input = integerInput("symbols.txt", c.m, 600);
    const std::string base = tempPath("loop");
    const std::vector<std::string> model = {"--scheme",
                                            c.scheme,
                                            "--m-ary",
                                            std::to_string(c.m),
                                            "--input-type",
                                            "integer",
                                            "--samples-per-symbol",
                                            "4"};
    // The tail is asked for because the matched filter needs the whole of the last pulses: without
    // it the last symbols would be left undecided and the output would come back shorter than the
    // input.
    auto sent = runQfmod(withArgs(withArgs(withArgs({"modulate"}, model), c.pulse),
                                  {"--input", input, "--flush", "--output", base + ".sigmf-data"}));
    ASSERT_EQ(sent.status, 0) << sent.err;
    // No model is given here. The scheme, M, the pulse and its parameters must all be read from
    // the metadata, so this tests what modulate records as much as the filter.
    auto back = runQfmod({"demodulate", base + ".sigmf-data"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, readFile(input)) << c.scheme << " " << c.m << " " << c.pulse[1];
  }
}

TEST(QfmodShaping, AShapedFileComesBackWholeAndACutOneSaysWhatItCouldNotDecide) {
  // Bytes whose last symbols would come back wrong if decided from half their energy.
  const std::string text = "modulate, channel, demodulate: the last byte counts.\n";
  const std::string input = qftest::writeTempFile("text.txt", text);
  const std::vector<std::string> model = {
      "--scheme", "qam", "--m-ary", "16", "--samples-per-symbol", "4", "--pulse", "rrc"};
  // The same bytes go out once as a recording, which states its model, and once as a bare cf32
  // file, for which the model has to be repeated when demodulating.
  for (const std::string name : {"text.sigmf-data", "text.cf32"}) {
    const std::string output = tempPath(name);
    ASSERT_EQ(runQfmod(withArgs(withArgs({"modulate"}, model),
                                {"--input", input, "--input-format", "packed", "--format", "cf32",
                                 "--output", output}))
                  .status,
              0);
    const std::vector<std::string> options =
        name.ends_with(".sigmf-data") ? std::vector<std::string>{} : model;
    const auto back = runQfmod(withArgs(withArgs({"demodulate", output}, options),
                                        {"--input-format", "cf32", "--format", "packed"}));
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "") << name;
    // Each byte is two 16-QAM symbols, so the last 10 symbols, the ones a missing tail would
    // affect, are the last five characters of the text.
    EXPECT_EQ(back.out, text) << name;
  }
  // Without the tail the last span (10) symbols' pulses are cut: they are not decided.
  const std::string symbols = integerInput("cut.txt", 16, 50);
  const std::string base = tempPath("cut");
  ASSERT_EQ(runQfmod(withArgs(withArgs({"modulate"}, model),
                              {"--input-type", "integer", "--input", symbols, "--no-flush",
                               "--output", base + ".sigmf-data"}))
                .status,
            0);
  const std::string raw = tempPath("cut.cf32");
  // Copying only the data file gives the same samples with no metadata beside them. Overwriting is
  // allowed so that a file left from an earlier run doesn't make the copy throw.
  std::filesystem::copy_file(base + ".sigmf-data", raw,
                             std::filesystem::copy_options::overwrite_existing);
  std::string expected = readFile(symbols);
  for (int line = 0; line < 10; ++line) {
    // Removes the last line. The search starts at size - 2 to step over the final newline: in
    // "7\n12\n" it starts at index 3, finds the newline at 1 and erases from 2, leaving "7\n". Ten
    // passes leave 40 of the 50 symbols.
    expected.erase(expected.rfind('\n', expected.size() - 2) + 1);
  }
  // The recording states for itself that the tail is absent. The raw file can't, so its run says
  // so with --no-tail; both must then decide the same 40 symbols.
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"demodulate", base + ".sigmf-data"},
        withArgs(
            {"demodulate", raw, "--input-format", "cf32", "--no-tail", "--input-type", "integer"},
            model)}) {
    const auto back = runQfmod(run);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, expected);
    // The shortfall is a note on standard error with status 0, so the decided symbols on standard
    // output stay clean for whatever reads them.
    EXPECT_EQ(back.err,
              "qfmod: note: the last 10 symbols are not decided: the samples end without the "
              "pulse filter's tail, so their pulses are cut (modulate writes the tail unless "
              "given --no-flush)\n");
  }
}

TEST(QfmodShaping, DemodulatingAFileTakesThePulseOptions) {
  const std::string input = integerInput("qpsk.txt", 4, 300);
  const std::vector<std::string> model = {
      "--scheme", "psk", "--m-ary",   "4",  "--input-type", "integer", "--samples-per-symbol", "8",
      "--pulse",  "rrc", "--rolloff", "0.5"};
  const std::string samples = tempPath("qpsk.ci16");
  // Saved as ci16, the samples are scaled and rounded to integers. PSK decisions depend only on
  // the angle, so the scale need not be undone to get the symbols back.
  ASSERT_EQ(
      runQfmod(withArgs(withArgs({"modulate"}, model),
                        {"--input", input, "--flush", "--format", "ci16", "--output", samples}))
          .status,
      0);
  // A raw file says nothing about how it ends, so --tail states that the pulses are complete. The
  // pulse and its rolloff have to match the modulator's for the filter to be the matched one.
  auto back = runQfmod(
      withArgs(withArgs({"demodulate", samples}, model), {"--tail", "--input-format", "ci16"}));
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, readFile(input));
  // A recording of the pulse takes options that repeat it, and refuses one that does not.
  const std::string recording = tempPath("qpsk.sigmf-data");
  ASSERT_EQ(
      runQfmod(withArgs(withArgs({"modulate"}, model), {"--input", input, "--output", recording}))
          .status,
      0);
  // The pulse and rolloff here agree with the metadata and are let through. The run after it
  // changes only the rolloff, 0.35 against the recorded 0.5, and must be stopped before anything
  // is decided.
  auto repeated = runQfmod({"demodulate", recording, "--pulse", "rrc", "--rolloff", "0.5"});
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.out, readFile(input));
  auto refused = runQfmod({"demodulate", recording, "--rolloff", "0.35"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qfmod: --rolloff 0.35: " + recording +
                             " states 0.5 (quarnelflux:rolloff); a recording brings its own "
                             "model: give no option that contradicts it\n");
}

TEST(QfmodShaping, RootRaisedCosineThroughNoiseKeepsTheBitErrorRateOfTheTheory) {
  // QPSK at Eb/N0 4 dB: each bit is wrong with probability Q(sqrt(2 Eb/N0)), about 0.0125,
  // as with the rectangular hold: the matched filter leaves a symbol the same noise.
  const int symbols = 40000;
  std::string bits;
  uint64_t state = 2463534242ULL;
  for (int i = 0; i < 2 * symbols; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // One bit is taken from each draw, 80000 in all, two for each QPSK symbol.
    bits += (state & 1) != 0 ? '1' : '0';
  }
  const std::string input = qftest::writeTempFile("ber.bits", bits + "\n");
  const std::string sent = tempPath("ber");
  const std::string noisy = tempPath("ber-noisy");
  ASSERT_EQ(runQfmod({"modulate", "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4",
                      "--pulse", "rrc", "--input", input, "--input-format", "bits", "--flush",
                      "--output", sent + ".sigmf-data"})
                .status,
            0);
  // The seed fixes the noise, so the error count is the same on every run. The channel works out
  // the noise level from the recording, with no model options given.
  const auto channel = runQfmod({"channel", sent + ".sigmf-data", "--ebn0", "4", "--seed", "3",
                                 "--output", noisy + ".sigmf-data"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  // The pulse must survive into the noisy recording, since demodulate gets it from there to set up
  // its matched filter.
  EXPECT_EQ(nlohmann::json::parse(readFile(noisy + ".sigmf-meta"))["global"]["quarnelflux:pulse"],
            "rrc");
  const auto back = runQfmod({"demodulate", noisy + ".sigmf-data", "--format", "bits"});
  ASSERT_EQ(back.status, 0) << back.err;
  std::string decided;
  for (const char c : back.out) {
    // Keeps only the digits, so line breaks in the output don't shift the comparison with the sent
    // bits.
    if (c == '0' || c == '1') decided += c;
  }
  // This has to stop the test on a mismatch, because the loop below indexes both strings by the
  // length of the sent one.
  ASSERT_EQ(decided.size(), bits.size());
  int errors = 0;
  for (size_t i = 0; i < bits.size(); ++i) errors += decided[i] != bits[i] ? 1 : 0;
  // Q(sqrt(2x)) equals erfc(sqrt(x)) / 2, and 4 dB is x = 10^0.4, about 2.51. That gives about
  // 0.0125, or some 1000 wrong bits in 80000.
  const double theory = 0.5 * std::erfc(std::sqrt(std::pow(10.0, 0.4)));
  const double expected = theory * static_cast<double>(bits.size());
  // Five standard deviations of the count either way.
  EXPECT_NEAR(errors, expected, 5 * std::sqrt(expected));
}

TEST(QfmodShaping, PlotDrawsTheSpectrumAndTheEyeWhenAskedFor) {
  const std::string path = tempPath("panels.svg");
  // With a sample time given, the frequency axis can be in MHz; the plain run below gives none and
  // must fall back to cycles a sample.
  const auto result = runQfmod({"plot", "--samples-per-symbol", "8", "--pulse", "rrc",
                                "--sample-time", "1e-6", "--spectrum", "--eye", "--svg", path});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string svg = readFile(path);
  // Only labels are looked for, not curves. The Welch entry stops at its comma because the rest of
  // that label is left unchecked.
  for (const char* text :
       {"power spectral density (Welch, ", "frequency (MHz)", "rrc pulse",
        "rect pulse (the block's hold)", "eye diagram of I (300 traces)",
        "root-raised-cosine pulse, rolloff 0.35, span 10", "8 samples per symbol"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  const auto plain = runQfmod({"plot", "--spectrum", "--svg", tempPath("plain.svg")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(readFile(tempPath("plain.svg")).find("frequency (cycles a sample)"), std::string::npos);
}

}  // namespace

namespace {

TEST(QfmodShaping, EverySubcommandRefusesAShapedPulseAtOneSampleASymbol) {
  const std::string samples = qftest::writeTempFile("one.txt", "1 0\n0 1\n");
  // None of these names a samples-per-symbol count, so each falls to the default of one. The
  // demodulate run gets a readable two-sample file, which leaves the pulse as the only thing to
  // refuse.
  const std::vector<std::string> runs[] = {
      {"modulate", "--random", "4", "--pulse", "rrc"},
      {"plot", "--pulse", "gaussian", "--svg", tempPath("one.svg")},
      {"ber", "--ebn0", "4", "--pulse", "rrc"},
      {"demodulate", samples, "--pulse", "rc"},
  };
  for (const std::vector<std::string>& run : runs) {
    const auto result = runQfmod(run);
    EXPECT_EQ(result.status, 1) << run[0];
    // All four subcommands must give the same text word for word, so a change to this message has
    // to reach every one of them.
    EXPECT_EQ(result.err,
              "qfmod: --samples-per-symbol must be at least 2 with a shaped pulse, which one "
              "sample a symbol cannot carry: give 2 or more, or the rect pulse\n")
        << run[0];
  }
}

}  // namespace
