// qfmod demodulate and qfmod channel: modulate | demodulate gives back the input for every
// scheme and sample format, its values modulate again to the same samples, a SigMF
// recording needs no option, and the channel's noise follows its seed.
#include <gtest/gtest.h>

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

// Input values for `symbols` symbols of `values` values each, below `range`, one symbol a
// line as demodulate's text format writes them.
std::string inputText(size_t symbols, size_t values, unsigned range, unsigned seed) {
  // The text has to equal demodulate's output byte for byte, so the separators matter as much as
  // the numbers: one space between values, a newline after a symbol's last value and no space
  // before it.
  std::string text;
  unsigned state = seed;
  for (size_t j = 0; j < symbols; ++j) {
    for (size_t v = 0; v < values; ++v) {
      // Unsigned arithmetic wraps by definition, so a given seed yields the same text on each run.
      state = state * 1103515245U + 12345U;
      // The value comes from bits 16 and up because the low bits of such a generator repeat
      // quickly: its lowest bit just alternates, and with a range of 2 it would give 0 1 0 1 as
      // input.
      text += std::to_string((state >> 16) % range) + (v + 1 == values ? "\n" : " ");
    }
  }
  return text;
}

// A set of model options with the shape of the input that fits it. The three fields must agree:
// 8-PSK with bit input takes log2(8) = 3 values below 2, while 4-PAM with integer input takes 1
// value below 4.
struct Model {
  // Passed unchanged to both modulate and demodulate. The scheme's name must stay the second
  // element, as the round trip's failure message prints options[1].
  std::vector<std::string> options;
  size_t values;   // a symbol's input values
  unsigned range;  // 2 for bits, else M
};

// Every scheme, both input types and orderings, both signal modes, N of 1 and 3.
const Model MODELS[] = {
    {{"--scheme", "psk", "--m-ary", "8", "--samples-per-symbol", "3"}, 3, 2},
    {{"--scheme", "dpsk", "--m-ary", "8", "--ordering", "binary", "--sample-based"}, 3, 2},
    {{"--scheme", "pam", "--m-ary", "4", "--input-type", "integer", "--samples-per-symbol", "3",
      "--sample-based"},
     1,
     4},
    {{"--scheme", "qam", "--m-ary", "16", "--input-dims", "12"}, 4, 2},
    {{"--scheme", "qam", "--m-ary", "32", "--ordering", "binary", "--samples-per-symbol", "3"},
     5,
     2},
    {{"--scheme", "general", "--const-real", "1,0,-1,0.5", "--const-imag", "0,1,0,-0.5",
      "--input-type", "integer"},
     1,
     4},
    {{"--scheme", "oqpsk", "--samples-per-symbol", "3", "--input-dims", "8"}, 2, 2},
    {{"--scheme", "oqpsk", "--sample-based", "--input-type", "integer"}, 1, 4},
};

// Each name serves twice, as modulate's --format and as demodulate's --input-format. The integer
// formats run without a --scale on either side, so the two defaults have to agree.
const char* const SAMPLE_FORMATS[] = {"text", "cf64", "cf32", "ci16", "ci8"};

// Runs 8 models through 5 sample formats, 40 pairs of runs, and compares the decided text with the
// input text as whole strings.
TEST(QfmodDemodulate, ModulateThenDemodulateGivesBackTheInput) {
  // Incremented before use, so the first model gets seed 2 and no two models share a seed.
  unsigned seed = 1;
  // With 24 symbols, 16-QAM has 96 bits, which is 8 frames of 12, and OQPSK has 48 bits, which is
  // 6 frames of 8. A new model with --input-dims needs a frame size that divides its 24 symbols of
  // values too.
  for (const Model& model : MODELS) {
    // A multiple of every frame size above.
    const std::string input =
        qftest::writeTempFile("in.txt", inputText(24, model.values, model.range, ++seed));
    for (const char* format : SAMPLE_FORMATS) {
      // The name does not depend on the format, so each modulate run replaces the samples of the
      // one before.
      const std::string samples = tempPath("samples");
      const auto sent = runQfmod(withArgs(withArgs({"modulate", "--input", input}, model.options),
                                          {"--format", format, "--output", samples}));
      // Fatal on purpose of order: after a failed modulate, the file could still hold the previous
      // format's samples, and demodulating those would say nothing about this one.
      ASSERT_EQ(sent.status, 0) << sent.err;
      // A plain sample file carries no model, so demodulate needs the same options again. Only a
      // SigMF recording can do without them.
      const auto received = runQfmod(
          withArgs(withArgs({"demodulate", samples, "--input-format", format}, model.options), {}));
      ASSERT_EQ(received.status, 0) << received.err;
      EXPECT_EQ(received.out, readFile(input)) << model.options[1] << " " << format;
    }
  }
}

// Goes the other way round from the test above: samples to values and back to samples, with the
// values stored in five formats. There is no noise, so the second set of samples must match the
// first bit for bit.
TEST(QfmodDemodulate, ValuesModulateAgainToTheSameSamples) {
  // 64-QAM takes 6 bits a symbol, so the 40 random symbols below make 240 values, or 20 whole
  // frames of 12.
  const std::vector<std::string> qam = {"--scheme", "qam", "--m-ary", "64", "--input-dims", "12"};
  // The samples of this one run are the reference for the whole test, so the random input itself
  // never has to be known. With --output - they arrive as raw cf64 bytes in first.out.
  const auto first =
      runQfmod(withArgs({"modulate", "--random", "40", "--format", "cf64", "--output", "-"}, qam));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string samples = qftest::writeTempFile("first.cf64", first.out);
  // A format listed here must be known both to demodulate as --format and to modulate as
  // --input-format, since the same name is handed to each in turn.
  for (const char* format : {"text", "bits", "f64", "packed", "u8"}) {
    const std::string values = tempPath(std::string("values.") + format);
    const auto received = runQfmod(withArgs(
        {"demodulate", samples, "--input-format", "cf64", "--format", format, "--output", values},
        qam));
    ASSERT_EQ(received.status, 0) << received.err;
    const auto again = runQfmod(withArgs({"modulate", "--input", values, "--input-format", format,
                                          "--format", "cf64", "--output", "-"},
                                         qam));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, first.out) << format;
  }
}

TEST(QfmodDemodulate, RecordingRebuildsItsOwnModel) {
  // 30 symbols of one value from 0 to 7, to fit the 8-ary integer input of the runs below.
  const std::string input = qftest::writeTempFile("rec_in.txt", inputText(30, 1, 8, 9));
  for (const char* format : {"cf32", "ci16", "ci8"}) {
    // Kept without an extension, because both the .sigmf-data and the .sigmf-meta names are built
    // from it.
    const std::string base = tempPath(std::string("rec_") + format);
    const auto sent = runQfmod({"modulate", "--scheme",       "dpsk",     "--m-ary",
                                "8",        "--input-type",   "integer",  "--samples-per-symbol",
                                "3",        "--phase-offset", "0.3",      "--min-distance",
                                "nan",      "--sample-based", "--input",  input,
                                "--format", format,           "--output", base + ".sigmf-data"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // None of the modulate options is repeated here, so the scheme, the phase offset, the samples
    // a symbol and the integer output must all come from the metadata.
    const auto received = runQfmod({"demodulate", base + ".sigmf-data"});
    ASSERT_EQ(received.status, 0) << received.err;
    EXPECT_EQ(received.out, readFile(input)) << format;
    // Noise well below the spacing leaves the decisions as they were; the recording, its
    // unused NaN parameter included, goes on.
    const auto noisy = runQfmod(
        {"channel", base + ".sigmf-meta", "--esn0", "40", "--output", base + "_noisy.sigmf-data"});
    ASSERT_EQ(noisy.status, 0) << noisy.err;
    // Again without options: the channel has to have copied the model into the metadata of its own
    // output for this to decide correctly.
    const auto decided = runQfmod({"demodulate", base + "_noisy.sigmf-data"});
    ASSERT_EQ(decided.status, 0) << decided.err;
    EXPECT_EQ(decided.out, readFile(input)) << format;
  }
  // Options that say what the recording says are taken; one that contradicts it is named.
  const std::string recording = tempPath("rec_cf32.sigmf-data");
  // Reads the file that the loop's cf32 pass left behind, so this part depends on cf32 staying in
  // that loop's list.
  const auto repeated = runQfmod({"demodulate", recording, "--scheme", "dpsk", "--m-ary", "8"});
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.out, readFile(input));
  // Each entry pairs the extra options with the part of the message that differs. Numbers are
  // quoted bare and strings in quotation marks, as in the metadata.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{"--m-ary", "4"}, "--m-ary 4: " + recording + " states 8 (quarnelflux:m_ary)"},
      {{"--scheme", "psk"}, "--scheme psk: " + recording + " states \"dpsk\" (quarnelflux:scheme)"},
      {{"--pulse", "rrc"}, "--pulse rrc: " + recording + " states \"rect\" (quarnelflux:pulse)"},
  };
  for (const auto& [options, stated] : refusals) {
    const auto refused = runQfmod(withArgs({"demodulate", recording}, options));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.lastErrLine(), "qfmod: " + stated +
                                         "; a recording brings its own model: give no option "
                                         "that contradicts it");
  }
  // Refused although the recording was itself made with --sample-based: signal options are not
  // accepted even where they agree, unlike the --scheme and --m-ary repeated above.
  const auto signal = runQfmod({"demodulate", recording, "--sample-based"});
  EXPECT_EQ(signal.lastErrLine(), "qfmod: " + recording +
                                      ": a SigMF recording brings its own signal options and "
                                      "rate; give no --sample-based");
}

TEST(QfmodChannel, NoiseFollowsItsSeedAndLevel) {
  const auto clean =
      runQfmod({"modulate", "--random", "2000", "--format", "cf64", "--output", "-"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string samples = qftest::writeTempFile("clean.cf64", clean.out);
  // Adds noise to the same clean samples and returns the raw output for comparison. The check
  // inside is EXPECT and not ASSERT, because a fatal assertion returns void and would not compile
  // in a lambda that returns a string.
  const auto noisy = [&](const std::vector<std::string>& level) {
    const auto result =
        runQfmod(withArgs({"channel", samples, "--input-format", "cf64", "--output", "-"}, level));
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  };
  // Pins the default seed to 1: leaving --seed out must give the same bytes as naming it.
  EXPECT_EQ(noisy({"--snr", "10"}), noisy({"--snr", "10", "--seed", "1"}));
  EXPECT_NE(noisy({"--snr", "10"}), noisy({"--snr", "10", "--seed", "2"}));
  // 16-QAM at one sample a symbol: Es/N0 = SNR, Eb/N0 = SNR - 10 log10(4).
  EXPECT_EQ(noisy({"--esn0", "10"}), noisy({"--snr", "10"}));
  // By the formula above, an Eb/N0 of 10 dB is an SNR of about 16.02 dB here, so the noise is
  // weaker than at --snr 10 and the bytes differ.
  EXPECT_NE(noisy({"--ebn0", "10"}), noisy({"--snr", "10"}));

  // The first entry gives no level at all. The last two are finite numbers of dB and pass as such,
  // but 10^400 is beyond the largest double, about 1.8e308, and 10^-400 is below the smallest,
  // about 4.9e-324, so the variance becomes inf or 0.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{}, "qfmod: channel: give --ebn0 DB, --esn0 DB or --snr DB"},
      {{"--snr", "nan"}, "qfmod: --snr: \"nan\" is not a finite number of dB"},
      // Noise whose variance overflows, and noise too weak for a double to hold.
      {{"--ebn0", "-4000"},
       "qfmod: --ebn0 of -4000 dB gives a noise variance of inf, which must be a finite number "
       "above 0"},
      {{"--snr", "4000"},
       "qfmod: --snr of 4000 dB gives a noise variance of 0, which must be a finite number above "
       "0"},
  };
  for (const auto& [level, message] : refused) {
    const auto result = runQfmod(withArgs({"channel", samples, "--input-format", "cf64"}, level));
    EXPECT_EQ(result.status, 1) << message;
    // No --output is given, so samples would appear on standard output: its being empty shows that
    // the refusal came before the first one was written.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.lastErrLine(), message);
  }
}

TEST(QfmodChannel, KeepsTheRecordAndFitsAnIntegerOutputToTheNoise) {
  // 400 symbols of 4 bits, matching the 16-QAM that modulate uses when no scheme is named.
  const std::string input = qftest::writeTempFile("kept.txt", inputText(400, 4, 2, 11));
  const std::string clean = tempPath("kept");
  ASSERT_EQ(runQfmod({"modulate", "--samples-per-symbol", "4", "--pulse", "rrc", "--symbol-rate",
                      "250000", "--input", input, "--output", clean + ".sigmf-data"})
                .status,
            0);
  // To ci16 at Es/N0 30 dB: the default scale fits the noisy peak, nothing clips and every
  // bit comes back.
  const std::string noisy = tempPath("kept_noisy");
  const auto channel = runQfmod({"channel", clean + ".sigmf-data", "--esn0", "30", "--seed", "7",
                                 "--format", "ci16", "--output", noisy + ".sigmf-data"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  // A clipping note would appear on stderr, as it does in the last run of this test, so an empty
  // stderr means that nothing clipped.
  EXPECT_EQ(channel.err, "");
  const auto back = runQfmod({"demodulate", noisy + ".sigmf-data"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, readFile(input));
  const nlohmann::json was = nlohmann::json::parse(readFile(clean + ".sigmf-meta"))["global"];
  const nlohmann::json is = nlohmann::json::parse(readFile(noisy + ".sigmf-meta"))["global"];
  for (const char* key :
       {"core:sample_rate", "quarnelflux:pulse", "quarnelflux:rolloff", "quarnelflux:span",
        "quarnelflux:flush", "quarnelflux:scheme", "quarnelflux:samples_per_symbol"}) {
    // Both objects are const, and operator[] on a const json requires the key to exist, so the
    // list may only name keys that both files hold.
    EXPECT_EQ(is[key], was[key]) << key;
  }
  EXPECT_EQ(is["quarnelflux:channel"]["kind"], "awgn");
  EXPECT_EQ(is["quarnelflux:channel"]["esn0_db"], 30.0);
  EXPECT_EQ(is["quarnelflux:channel"]["seed"], 7);
  // 16-QAM of power 1 at 4 samples a symbol: Es/N0 30 dB is a variance of 4 / 1000.
  EXPECT_NEAR(is["quarnelflux:channel"]["noise_variance"].get<double>(), 0.004, 1e-12);
  EXPECT_NE(is["core:description"].get<std::string>().find("root-raised-cosine"),
            std::string::npos);
  const double fitted = is["quarnelflux:scale"].get<double>();
  EXPECT_GT(fitted, 1000.0);

  // --scale is the output's: given, it is written and recorded; too large, what clips is
  // said. The recording in is read with its own scale either way.
  const auto scaled = runQfmod({"channel", noisy + ".sigmf-data", "--esn0", "30", "--scale", "8000",
                                "--output", tempPath("kept_8000.sigmf-data")});
  ASSERT_EQ(scaled.status, 0) << scaled.err;
  EXPECT_EQ(nlohmann::json::parse(
                readFile(tempPath("kept_8000.sigmf-meta")))["global"]["quarnelflux:scale"],
            8000.0);
  // No scale is passed, so 8000 must be read from the metadata. These samples have been through
  // the channel twice at 30 dB and still decide to the original bits.
  const auto rescaled = runQfmod({"demodulate", tempPath("kept_8000.sigmf-data")});
  EXPECT_EQ(rescaled.out, readFile(input));
  const auto clipped =
      runQfmod({"channel", clean + ".sigmf-data", "--esn0", "30", "--format", "ci16", "--scale",
                "60000", "--output", tempPath("kept_clipped.sigmf-data")});
  // Clipping is reported but is not a failure. At a scale of 60000, 16-bit samples run out at
  // 32767 / 60000 = 0.546, while the outer level of 16-QAM at power 1 is 3 / sqrt(10) = 0.949.
  ASSERT_EQ(clipped.status, 0) << clipped.err;
  EXPECT_NE(clipped.err.find("samples clipped to +-32767 (--scale 60000)"), std::string::npos)
      << clipped.err;
}

// An input cut short: every whole symbol (or sample, for channel) before the cut is written,
// to standard output or a file, and the run fails saying where the input ended.
TEST(QfmodDemodulate, ACutInputKeepsEveryWholeSymbolBeforeTheCut) {
  const std::string symbols = tempPath("cut-symbols.cf32");
  ASSERT_EQ(
      runQfmod({"modulate", "--random", "99999", "--format", "cf32", "--output", symbols}).status,
      0);
  // 99999 samples of 8 bytes. Without the last byte, 99998 whole samples and 7 bytes remain, the
  // numbers that the cases below expect.
  const std::string whole = readFile(symbols);
  // One byte short of the last sample; and a whole sample short of a symbol of 2.
  const std::string cut = qftest::writeTempFile("cut.cf32", whole.substr(0, whole.size() - 1));
  const std::string shaped = tempPath("cut-shaped.cf32");
  ASSERT_EQ(runQfmod({"modulate", "--random", "1000", "--sps", "4", "--pulse", "rrc", "--format",
                      "cf32", "--output", shaped})
                .status,
            0);
  // Cut to 2001 samples and 3 bytes. With the default span of 10 symbols at 4 samples each, the
  // two filters together delay by 40 samples, so symbol k is decided at sample 40 + 4k. The last
  // index, 2000, allows k up to 490, hence the 491 decisions expected below.
  const std::string shapedBytes = readFile(shaped);
  const std::string shapedCut =
      qftest::writeTempFile("cut-shaped-short.cf32", shapedBytes.substr(0, 2001 * 8 + 3));
  const std::string endsInSample = ": ends part-way through a sample (7 of its 8 bytes), after ";
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Used by the cases whose arguments name no input file; the others leave it empty.
    std::string stdinText;
    size_t lines;  // of the decisions, or the samples channel writes
    std::string err;
  } cases[] = {
      {"text into a symbol",
       {"demodulate", "--samples-per-symbol", "2"},
       "1 0\n1 0\n-1 0\n",
       1,
       "qfmod: standard input: ends 1 samples into a symbol of 2, after 1 whole symbols"},
      {"a text line that is no sample",
       {"demodulate"},
       "1 0\n-1 0\nhello\n",
       2,
       "qfmod: standard input: line 3 \"hello\" is not a sample \"re im\", after 2 whole samples"},
      {"binary, cut in a sample",
       {"demodulate", cut, "--input-format", "cf32"},
       "",
       99998,
       "qfmod: " + cut + endsInSample + "99998 whole samples"},
      {"shaped, cut in a sample",
       {"demodulate", shapedCut, "--input-format", "cf32", "--sps", "4", "--pulse", "rrc"},
       "",
       491,
       "qfmod: " + shapedCut +
           ": ends part-way through a sample (3 of its 8 bytes), after 2001 "
           "whole samples"},
      {"channel, cut in a sample",
       {"channel", cut, "--input-format", "cf32", "--format", "text", "--snr", "20"},
       "",
       99998,
       "qfmod: " + cut + endsInSample + "99998 whole samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs first to standard output, whose text then serves as the reference for the run into a
    // file.
    const auto printed = runQfmod(c.args, c.stdinText);
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.lastErrLine(), c.err);
    EXPECT_EQ(printed.outLines().size(), c.lines);
    // Into a file: the same, whole, and the file there.
    const std::string output = tempPath("cut-output.txt");
    // The name is shared by the cases, so a file left by the previous one could otherwise pass for
    // this one's output.
    std::filesystem::remove(output);
    const auto written = runQfmod(withArgs(c.args, {"--output", output}), c.stdinText);
    EXPECT_EQ(written.status, 1);
    EXPECT_EQ(written.lastErrLine(), c.err);
    EXPECT_EQ(readFile(output), printed.out);
  }
}

// What demodulate cannot write is refused before the run, and what it cannot decide is
// counted; a recording's numbers are held to their options' ranges, and a read is bounded
// in samples whatever the samples a symbol.
TEST(QfmodDemodulate, RefusesWhatAFormatCannotHoldAndCountsWhatItCannotDecide) {
  // Integer input of 1024-QAM reaches 1023, more than a u8 can hold. The refusal rests on the
  // model's range and not on the three values that happen to be drawn.
  const std::vector<std::string> qam1024 = {"--scheme", "qam",          "--m-ary",
                                            "1024",     "--input-type", "integer"};
  const std::string indices = tempPath("qam1024.cf32");
  ASSERT_EQ(
      runQfmod(
          withArgs({"modulate", "--random", "3", "--format", "cf32", "--output", indices}, qam1024))
          .status,
      0);
  const std::vector<std::string> wide = {"--sps", "1000000", "--pulse", "rrc", "--span", "1"};
  const std::string oneSymbol = tempPath("one-symbol.cf32");
  ASSERT_EQ(
      runQfmod(
          withArgs({"modulate", "--random", "1", "--format", "cf32", "--output", oneSymbol}, wide))
          .status,
      0);
  const std::string shaped = tempPath("far-span");
  ASSERT_EQ(runQfmod({"modulate", "--random", "4", "--pulse", "rrc", "--sps", "4", "--sample-rate",
                      "4", "--output", shaped + ".sigmf-data"})
                .status,
            0);
  // Edits the recorded span in place. The search text is 22 characters long and depends on the
  // JSON's spacing and on the default span of 10; if it is not found, replace throws
  // std::out_of_range. The case below expects the message to say 257, one past the upper bound,
  // and not the number written here.
  std::string meta = readFile(shaped + ".sigmf-meta");
  meta.replace(meta.find("\"quarnelflux:span\": 10"), 22, "\"quarnelflux:span\": 1000000000000");
  qftest::writeTempFile("far-span.sigmf-meta", meta);
  const std::vector<std::string> rrc = {"--input-format", "cf32", "--sps", "4", "--pulse", "rrc"};
  // 100 symbols at 4 samples each, flushed: the last symbol starts at sample 396 and the filter's
  // 40 further samples follow, giving 437, or 109 symbols of 4 and 1 more. That odd remainder is
  // what the --no-tail note points out.
  const std::string flushed = tempPath("flushed.cf32");
  ASSERT_EQ(runQfmod({"modulate", "--random", "100", "--sps", "4", "--pulse", "rrc", "--flush",
                      "--format", "cf32", "--output", flushed})
                .status,
            0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string stdinText;
    // Samples with a NaN or an infinity still end in 0 with a line for each symbol, while a format
    // that cannot hold the values, or a span out of range, ends in 1 with no output.
    int status;
    size_t lines;
    std::string err;  // the last line
  } cases[] = {
      {"a flushed stream read with --no-tail", withArgs({"demodulate", flushed, "--no-tail"}, rrc),
       "", 0, 100,
       "qfmod: note: the input's 437 samples are whole symbols of 4 and 1 more, as a stream with "
       "the filter's tail ends; give --tail if it holds the tail"},
      {"a flushed stream read as it is", withArgs({"demodulate", flushed}, rrc), "", 0, 100, ""},
      {"u8 of indices up to 1023",
       withArgs({"demodulate", indices, "--input-format", "cf32", "--format", "u8", "--output",
                 tempPath("wrapped.u8")},
                qam1024),
       "", 1, 0,
       "qfmod: --format u8: holds values up to 255, and the model's input goes up to 1023; give "
       "--format text or f64"},
      {"text of indices up to 1023",
       withArgs({"demodulate", indices, "--input-format", "cf32"}, qam1024), "", 0, 3, ""},
      {"NaN and infinite samples",
       {"demodulate", "--scheme", "psk", "--m-ary", "2"},
       "1 0\nnan 0\n-1 0\ninf 1\n0 -inf\n",
       0,
       5,
       "qfmod: 3 of 5 samples held a NaN or an infinity: the symbols they fall in are decided on "
       "no signal"},
      {"a million samples a symbol, one symbol",
       withArgs({"demodulate", oneSymbol, "--input-format", "cf32"}, wide), "", 0, 1, ""},
      {"a recorded span past any int",
       {"demodulate", shaped + ".sigmf-data"},
       "",
       1,
       0,
       "qfmod: " + shaped +
           ".sigmf-data: span must be a whole number of symbols from 1 to 256, "
           "not 257"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = runQfmod(c.args, c.stdinText);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.outLines().size(), c.lines);
    EXPECT_EQ(result.lastErrLine(), c.err);
  }
}

}  // namespace
