// qfmod compile and qfmod constellation: the compiled model as JSON, and the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/cli/qfmod_runner.h"

namespace {

using nlohmann::json;
using qftest::runQfmod;

// EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
// stand in a function that returns one. The caller goes on after a failed run.
json compileJson(std::vector<std::string> args) {
  args.insert(args.begin(), "compile");
  auto result = runQfmod(args);
  EXPECT_EQ(result.status, 0) << result.err;
  // Parsing an empty text would throw; "null" gives a JSON null instead, on which the callers'
  // lookups yield null and their comparisons fail normally.
  return json::parse(result.out.empty() ? "null" : result.out);
}

// The whole text is compared, so key order, number format and the final newline count too. Four
// bits make a symbol by default: 12 inputs give 3 outputs, and at sample time 1 the rates equal
// the widths, 12 and 3.
TEST(QfmodCompile, PrintsPortsAndWorkVectorsInOrder) {
  auto result = runQfmod({"compile", "--input-dims", "12x1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"input\":{\"dims\":[12,1],\"width\":12,\"frameData\":1,\"sampleTime\":1,"
            "\"sampleRate\":12,\"offset\":0},\"output\":{\"dims\":[3,1],\"width\":3,"
            "\"frameData\":-1,\"sampleTime\":1,\"sampleRate\":3,\"offset\":0},"
            "\"workVectors\":["
            "{\"name\":\"constellation\",\"width\":16,\"dataTypeId\":0,\"complex\":1},"
            "{\"name\":\"symbolReady\",\"width\":1,\"dataTypeId\":8,\"complex\":0},"
            "{\"name\":\"symbols\",\"width\":3,\"dataTypeId\":0,\"complex\":1},"
            "{\"name\":\"delayedSymbols\",\"width\":3,\"dataTypeId\":0,\"complex\":1},"
            "{\"name\":\"dpskPhase\",\"width\":1,\"dataTypeId\":0,\"complex\":0},"
            "{\"name\":\"sampleCounter\",\"width\":1,\"dataTypeId\":6,\"complex\":0},"
            "{\"name\":\"symbolCounter\",\"width\":1,\"dataTypeId\":6,\"complex\":0}]}\n");
}

TEST(QfmodCompile, PropagatesShapesAndRates) {
  // 8-PSK takes 3 bits a symbol: 12 / 3 = 4 symbols, times 4 samples = 16.
  EXPECT_EQ(compileJson({"--scheme", "psk", "--m-ary", "8", "--input-type", "bit",
                         "--samples-per-symbol", "4", "--input-dims", "12x1"})["output"]["dims"],
            json::parse("[16,1]"));
  // OQPSK puts out twice the samples: 8 / 2 = 4 symbols, times 2 samples, times 2 = 16.
  EXPECT_EQ(compileJson({"--scheme", "oqpsk", "--m-ary", "4", "--input-type", "bit",
                         "--samples-per-symbol", "2", "--input-dims", "8x1"})["output"]["dims"],
            json::parse("[16,1]"));
  // A dimension given without "x1" stays one-dimensional at the output, [3] and not [3,1].
  EXPECT_EQ(compileJson({"--input-dims", "12"})["output"]["dims"], json::parse("[3]"));
  // Sample-based output keeps its width and runs faster instead: 1 / 8 = 0.125. For OQPSK below,
  // the doubling makes it 1 / 16 = 0.0625.
  EXPECT_EQ(compileJson({"--sample-based", "--samples-per-symbol", "8", "--sample-time",
                         "1"})["output"]["sampleTime"],
            0.125);
  EXPECT_EQ(
      compileJson({"--scheme", "oqpsk", "--m-ary", "4", "--sample-based", "--samples-per-symbol",
                   "8", "--sample-time", "1"})["output"]["sampleTime"],
      0.0625);
  // Propagation runs backwards here, from output to input: 0.125 * 8 * 2 = 2, with the two bits of
  // one symbol as the input width.
  json fromOutput = compileJson({"--scheme", "6", "--m-ary", "4", "--sample-based",
                                 "--samples-per-symbol", "8", "--output-sample-time", "0.125"});
  EXPECT_EQ(fromOutput["input"]["sampleTime"], 2);
  EXPECT_EQ(fromOutput["input"]["dims"], json::parse("[2]"));
}

TEST(QfmodCompile, TakesValuesThatBeginWithADashLiterally) {
  json negative = compileJson({"--sample-time", "-2"});
  EXPECT_EQ(negative["input"]["sampleTime"], -2);
  EXPECT_EQ(negative["output"]["sampleTime"], -2);
  // A negative sample time has no rate, so the field is null rather than a negative number.
  EXPECT_TRUE(negative["output"]["sampleRate"].is_null());
  json infinite = compileJson({"--sample-time", "inf"});
  // JSON has no way to write infinity, so null stands in its place.
  EXPECT_TRUE(infinite["input"]["sampleTime"].is_null());

  // Each value begins with a dash and must get as far as the block, whose own message proves it
  // was not taken for an option. The blank at the start of the first message belongs to it.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--phase-offset", "-inf"}, " Phase offset parameter must be a real valued scalar."},
      {{"--offset", "-0.5"}, "Non-zero sample time offsets not allowed."},
      {{"--m-ary", "-4"},
       "In case of Bit type input M-ary number parameter must be a scalar positive real "
       "integer value which is a non-zero power of two."},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> command{"compile"};
    command.insert(command.end(), args.begin(), args.end());
    auto result = runQfmod(command);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.lastErrLine(), message);
  }
}

// A sample time of -1 fails to propagate, although -2 compiles in the test above.
TEST(QfmodCompile, BlockErrorsExitTwoWithTheMessageLast) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--input-type", "1.5"}, "Input type parameter is outside of expected range."},
      {{"--input-dims", "4x2"}, "In frame-based mode, inputs must be scalars or column vectors."},
      {{"--sample-time", "-1"}, "Sample time propagation failed."},
      {{"--frame-unresolved", "--output-dims", "12x1"},
       "In sample-based mode, the output must be a scalar."},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> command{"compile"};
    command.insert(command.end(), args.begin(), args.end());
    auto result = runQfmod(command);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.lastErrLine(), message);
    // No part of the JSON may be printed before the error is found.
    EXPECT_EQ(result.out, "");
  }
}

std::vector<std::pair<double, double>> constellationPoints(std::vector<std::string> args) {
  args.insert(args.begin(), "constellation");
  auto result = runQfmod(args);
  EXPECT_EQ(result.status, 0) << result.err;
  std::vector<std::pair<double, double>> points;
  for (const std::string& line : result.outLines()) {
    char* end = nullptr;
    double re = std::strtod(line.c_str(), &end);
    // The second strtod starts where the first stopped and skips the blank between. On a line with
    // one number it finds nothing and returns 0, a zero imaginary part.
    double im = std::strtod(end, nullptr);
    points.emplace_back(re, im);
  }
  return points;
}

// The 32 points are a 6 by 6 grid of odd coordinates without its four corners. Neighbours such as
// -3 and -1 lie 2 apart, as asked, and the order of the list is the symbol index.
TEST(QfmodConstellation, PrintsQam32InIndexOrder) {
  const std::vector<std::pair<double, double>> expected = {
      {-3, 5}, {-1, 5}, {-1, -5}, {-3, -5}, {-5, 3}, {-5, 1}, {-5, -1}, {-5, -3},
      {-3, 3}, {-3, 1}, {-3, -1}, {-3, -3}, {-1, 3}, {-1, 1}, {-1, -1}, {-1, -3},
      {1, 3},  {1, 1},  {1, -1},  {1, -3},  {3, 3},  {3, 1},  {3, -1},  {3, -3},
      {5, 3},  {5, 1},  {5, -1},  {5, -3},  {3, 5},  {1, 5},  {1, -5},  {3, -5}};
  EXPECT_EQ(constellationPoints({"--scheme", "qam", "--m-ary", "32", "--power-type", "min-distance",
                                 "--min-distance", "2"}),
            expected);
  auto scaled = constellationPoints(
      {"--scheme", "qam", "--m-ary", "32", "--power-type", "average", "--avg-power", "1"});
  ASSERT_EQ(scaled.size(), 32u);
  double power = 0;
  // With distance 2 the squares sum to 640, a mean of 20, so average power 1 means coordinates
  // divided by sqrt(20).
  for (auto [re, im] : scaled) power += re * re + im * im;
  EXPECT_NEAR(power / 32, 1.0, 1e-12);
}

TEST(QfmodConstellation, PrintsOneNumberPerLineForARealTable) {
  auto result = runQfmod({"constellation", "--scheme", "dpsk", "--m-ary", "4"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The table holds phases, index times pi/2, with no imaginary column. Seventeen significant
  // digits are enough to read back the same double.
  EXPECT_EQ(result.out, "0\n1.5707963267948966\n3.1415926535897931\n4.7123889803846897\n");
}

TEST(QfmodConstellation, BlockErrorsAsForCompile) {
  auto result = runQfmod({"constellation", "--input-type", "3"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.lastErrLine(), "Input type parameter is outside of expected range.");
}

}  // namespace
