// qfmod modulate: whole runs from an input file, the output formats, tuning and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;
using qftest::writeTempFile;

// Drives the modulate command with small inputs whose samples can be worked out by hand, and
// checks exit status, stdout and stderr. The usual path is modulate(), which puts the values in an
// input file and runs the command, then parseText() on the captured stdout, then expectNear()
// against literal points. In the failure tests, status 1 goes with bad options or unreadable input
// and status 2 with an error raised by the block. Samples finished before a failure are still
// expected in the output.
constexpr double R = 0.70710678118654752;  // sqrt(1/2)

// Reads one sample per line, real part first; the second strtod starts where the first stopped.
// strtod returns 0 when it converts nothing, so a line holding a single number gets an imaginary
// part of 0 rather than an error.
std::vector<std::pair<double, double>> parseText(const std::string& text) {
  std::vector<std::pair<double, double>> samples;
  for (const std::string& line : qftest::splitLines(text)) {
    char* end = nullptr;
    double re = std::strtod(line.c_str(), &end);
    double im = std::strtod(end, nullptr);
    samples.emplace_back(re, im);
  }
  return samples;
}

// The size check keeps the loop from indexing past a shorter output. A failed ASSERT leaves only
// this helper, so the calling test carries on after it.
void expectNear(const std::vector<std::pair<double, double>>& actual,
                const std::vector<std::pair<double, double>>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, 1e-12) << "element " << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-12) << "element " << i;
  }
}

// The caller's arguments follow --input, so a test lists only the options it is about. With no
// --output among them, the samples are read back from the result's out.
qftest::QfmodResult modulate(std::vector<std::string> args, const std::string& input) {
  std::vector<std::string> command{"modulate", "--input", writeTempFile("input.txt", input)};
  command.insert(command.end(), args.begin(), args.end());
  return runQfmod(command);
}

const std::vector<std::pair<double, double>> OQPSK_ELEMENTS = {{R, 0},  {R, 0},  {R, R},   {R, R},
                                                               {-R, R}, {-R, R}, {-R, -R}, {-R, -R},
                                                               {R, -R}, {R, -R}, {R, -R},  {R, -R}};

TEST(QfmodModulate, OqpskFrameAndSampleBased) {
  const std::vector<std::string> oqpsk = {
      "--scheme", "oqpsk", "--m-ary", "4", "--samples-per-symbol", "2"};
  std::vector<std::string> frame = oqpsk;
  frame.insert(frame.end(), {"--input-dims", "6x1"});
  auto framed = modulate(frame, "0 0 1 1 0 1\n");
  ASSERT_EQ(framed.status, 0) << framed.err;
  expectNear(parseText(framed.out), OQPSK_ELEMENTS);

  // The same bits, now separated by commas and taken sample by sample, must give the same twelve
  // elements as the single 6x1 frame.
  std::vector<std::string> sampled = oqpsk;
  sampled.push_back("--sample-based");
  auto held = modulate(sampled, "0,0,1,1,0,1");
  ASSERT_EQ(held.status, 0) << held.err;
  expectNear(parseText(held.out), OQPSK_ELEMENTS);
}

TEST(QfmodModulate, DpskPhasesFromIntegers) {
  auto result =
      modulate({"--scheme", "dpsk", "--m-ary", "4", "--input-type", "integer"}, "1 1 1 1");
  ASSERT_EQ(result.status, 0) << result.err;
  // Each 1 adds a quarter turn to the previous phase, so the four symbols go through 90, 180 and
  // 270 degrees and end back at (1, 0).
  expectNear(parseText(result.out), {{0, 1}, {-1, 0}, {0, -1}, {1, 0}});
}

TEST(QfmodModulate, ReadsStandardInput) {
  auto result = runQfmod({"modulate", "--input", "-", "--scheme", "psk", "--m-ary", "2"}, "0 1");
  ASSERT_EQ(result.status, 0) << result.err;
  expectNear(parseText(result.out), {{1, 0}, {-1, 0}});
}

TEST(QfmodModulate, BlockErrorKeepsTheEarlierFramesInEveryFormat) {
  // Four bits make one frame. The 2 in the third frame stops the run, so two samples are written
  // and the valid fourth frame yields nothing.
  const std::string input = "0 0 0 0  0 0 0 1  0 2 0 0  1 1 1 1";
  auto text = modulate({}, input);
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.lastErrLine(), "Input must be binary.");
  EXPECT_EQ(text.outLines().size(), 2u);

  const std::string path = (qftest::tempDir() / "out.cf64").string();
  auto binary = modulate({"--output", path, "--format", "cf64"}, input);
  EXPECT_EQ(binary.status, 2);
  EXPECT_EQ(binary.lastErrLine(), "Input must be binary.");
  std::string bytes = qftest::readFile(path);
  // Two samples of two 8-byte doubles; the check also guards the memcpy below.
  ASSERT_EQ(bytes.size(), 32u);
  double first[2];
  std::memcpy(first, bytes.data(), sizeof first);
  auto expected = parseText(text.out);
  // Compared exactly, not within a tolerance: the text format has to print enough digits to read
  // back as the same double.
  EXPECT_EQ(first[0], expected[0].first);
  EXPECT_EQ(first[1], expected[0].second);
}

TEST(QfmodModulate, Float32Output) {
  const std::string path = (qftest::tempDir() / "out.cf32").string();
  auto result =
      modulate({"--scheme", "psk", "--m-ary", "2", "--output", path, "--format", "cf32"}, "1 0");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  std::string bytes = qftest::readFile(path);
  ASSERT_EQ(bytes.size(), 16u);
  float values[4];
  std::memcpy(values, bytes.data(), sizeof values);
  EXPECT_NEAR(values[0], -1.0f, 1e-6);
  EXPECT_NEAR(values[2], 1.0f, 1e-6);
}

TEST(QfmodModulate, TunesApplyBeforeTheirStep) {
  const std::vector<std::string> psk = {"--scheme", "psk",          "--m-ary",
                                        "4",        "--input-type", "integer"};
  std::vector<std::string> turned = psk;
  // A tune replaces the phase offset instead of adding to it: step 2 lands on (-1, 0) for -pi,
  // where pi/2 - pi would give (0, -1).
  turned.insert(turned.end(), {"--tune", "1:phase-offset=1.5707963267948966", "--tune",
                               "2:phase-offset=-3.141592653589793"});
  auto result = modulate(turned, "0 0 0");
  ASSERT_EQ(result.status, 0) << result.err;
  expectNear(parseText(result.out), {{1, 0}, {0, 1}, {-1, 0}});

  std::vector<std::string> rejected = psk;
  // inf gets through the parsing of the option and is refused by the block when step 1 comes,
  // hence status 2 and the one line from step 0.
  rejected.insert(rejected.end(), {"--tune", "1:phase-offset=inf"});
  auto failed = modulate(rejected, "0 0 0");
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.lastErrLine(), " Phase offset parameter must be a real valued scalar.");
  EXPECT_EQ(failed.outLines().size(), 1u);

  // NAME= is the empty array.
  auto empty = modulate({"--tune", "0:m-ary="}, "0 0 0 0");
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.lastErrLine(),
            "In case of Bit type input M-ary number parameter must be a scalar positive real "
            "integer value which is a non-zero power of two.");
  // The tune applies before step 0, so its failure leaves no sample at all.
  EXPECT_EQ(empty.out, "");
}

// An output of 10 with N = 2 gives OQPSK an input of 5 bits or 2 integers, of which each
// step writes 8 elements; a tune that changes nothing leaves that run as it is.
TEST(QfmodModulate, UnchangedTuneKeepsAnOqpskRunFromItsOutput) {
  const std::pair<const char*, const char*> inputs[] = {{"bit", "0 0 1 1 0"}, {"integer", "3 1"}};
  for (const auto& [type, values] : inputs) {
    std::vector<std::string> args = {
        "--scheme", "oqpsk",         "--m-ary", "4", "--input-type", type, "--samples-per-symbol",
        "2",        "--output-dims", "10x1"};
    const auto plain = modulate(args, values);
    ASSERT_EQ(plain.status, 0) << type << ": " << plain.err;
    // Added only after the plain run, so that the two runs differ in nothing but the tune.
    args.insert(args.end(), {"--tune", "0:phase-offset=0"});
    const auto tuned = modulate(args, values);
    EXPECT_EQ(tuned.status, 0) << type << ": " << tuned.err;
    EXPECT_EQ(tuned.out, plain.out) << type;
    // Equal outputs alone would also pass if both runs were cut short; this ties the length to the
    // 10 of --output-dims.
    EXPECT_EQ(qftest::splitLines(plain.out).size(), 10u) << type;
  }
}

TEST(QfmodModulate, UsageErrorsExitOne) {
  const qftest::Refusal cases[] = {
      {{"--tune", "1phase-offset=1"},
       "qfmod: --tune \"1phase-offset=1\": expected STEP:NAME=VALUE\n"},
      {{"--tune", "x:phase-offset=1"},
       "qfmod: --tune \"x:phase-offset=1\": STEP must be a whole number from 0\n"},
      {{"--tune", "1:offset=1"},
       "qfmod: --tune \"1:offset=1\": \"offset\" is not a model parameter; NAME is one of "
       "m-ary, input-type, ordering, power-type, min-distance, avg-power, peak-power, "
       "phase-offset, samples-per-symbol, const-real, const-imag, scheme\n"},
      {{"--tune", "2:ordering=grey"},
       "qfmod: --tune \"2:ordering=grey\": unknown name \"grey\"; expected binary or gray (or "
       "their codes 1 to 2)\n"},
      {{"--format", "cf16"},
       "qfmod: --format: \"cf16\" is not text, cf32, cf64, ci16 (sc16) or ci8 (sc8)\n"},
      {{"--input-dims", "4y1"},
       "qfmod: --input-dims: Invalid dimensions \"4y1\": expected W or RxC with whole numbers "
       "from 0 to 2147483647\n"},
      {{"--sample-time", "fast"}, "qfmod: --sample-time: \"fast\" is not a number\n"},
      {{"--scheme", "ask"},
       "qfmod: --scheme: unknown name \"ask\"; expected psk, dpsk, pam, qam, general or oqpsk "
       "(or their codes 1 to 6)\n"},
      {{"--m-ary", "1,,2"},
       "qfmod: --m-ary: Invalid array literal \"1,,2\": an element is missing\n"},
  };
  // The input is one valid frame, so each refusal comes from the case's own options. That frame is
  // step 0, yet tunes for steps 1 and 2 are refused too: they are checked whether or not their
  // step is reached.
  qftest::expectRefused({"modulate", "--input", writeTempFile("input.txt", "0 0 0 0")}, cases);
}

TEST(QfmodModulate, InputThatCannotBeReadIsAUsageError) {
  // Seven values are one full frame of 4 and 3 left over; the full frame is still written although
  // the status is 1.
  auto partial = modulate({}, "0 0 0 0 1 1 1");
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.err,
            "qfmod: The input ends with a partial frame: 3 values left over, a frame holds 4.\n");
  EXPECT_EQ(partial.outLines().size(), 1u);

  auto token = modulate({}, "0 0 1 one");
  EXPECT_EQ(token.status, 1);
  EXPECT_NE(token.err.find("is not a number: \"one\""), std::string::npos) << token.err;

  auto missing = runQfmod({"modulate", "--input", "/nonexistent/bits.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "qfmod: Cannot read input file /nonexistent/bits.txt: No such file or directory\n");
}

}  // namespace
