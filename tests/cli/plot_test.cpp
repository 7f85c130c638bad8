// qfmod plot: the SVG picture, its point labels in the chosen ordering, a real renderer's
// view of it, the eye after the matched filter, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

// Drives qfmod's plot command and checks the SVG as plain text, by searching for exact fragments
// and counting how often they occur. One helper runs the command into a named file and hands back
// its text; the tests compare that text with tables of expected labels, with what the
// constellation command prints, and with captions for given settings. One test passes the picture
// to an external renderer and reads the PNG header. Files share one temporary directory, so a name
// used twice is overwritten.
std::string svgPath(const std::string& name) {
  return (qftest::tempDir() / name).string();
}

// Runs plot into a fresh file and returns the SVG text.
std::string plot(std::vector<std::string> args, const std::string& name) {
  const std::string path = svgPath(name);
  // Without this, a run that failed to write would leave the previous picture under the same name,
  // and the caller would check stale text. With the file gone, readFile gives an empty string.
  std::filesystem::remove(path);
  args.insert(args.begin(), {"plot", "--svg", path});
  auto result = runQfmod(args);
  EXPECT_EQ(result.status, 0) << result.err;
  // With the picture going to a file, nothing may appear on standard output.
  EXPECT_EQ(result.out, "");
  return qftest::readFile(path);
}

// Writes the lowest `width` bits of the value, highest first and with leading zeros kept: bits(6,
// 4) gives "0110". Higher bits are dropped.
std::string bits(size_t value, int width) {
  std::string text;
  for (int i = width - 1; i >= 0; --i) text.push_back(((value >> i) & 1) != 0 ? '1' : '0');
  return text;
}

// An input file of the sixteen 4-bit labels in order, one bit per word.
std::string writeLabelBits() {
  std::string text;
  for (size_t label = 0; label < 16; ++label) {
    // Sixteen labels of four bits make 64 words, each followed by a space.
    for (char bit : bits(label, 4)) text += std::string(1, bit) + " ";
  }
  return qftest::writeTempFile("labels.txt", text);
}

// The search resumes one character after each match, so overlapping occurrences count too.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(QfmodPlot, LabelsEachPointWithTheBitsThatSelectIt) {
  // For each label 0, 1, ..., the table index the block decodes it to.
  const struct {
    std::vector<std::string> args;
    int k;
    // The position is the label and the entry the index: in the 8-PSK row label 4 has index 7, so
    // the title sought is "index 7, bits 100:".
    std::vector<size_t> indexOfLabel;
  } cases[] = {
      {{}, 4, {0, 1, 3, 2, 4, 5, 7, 6, 12, 13, 15, 14, 8, 9, 11, 10}},
      {{"--scheme", "psk", "--m-ary", "8"}, 3, {0, 1, 3, 2, 7, 6, 4, 5}},
      {{"--m-ary", "8"}, 3, {0, 1, 2, 3, 6, 7, 4, 5}},
      {{"--m-ary", "32"}, 5, {0,  1,  3,  2,  4,  5,  7,  6,  12, 13, 15, 14, 8,  9,  11, 10,
                              28, 29, 31, 30, 24, 25, 27, 26, 16, 17, 19, 18, 20, 21, 23, 22}},
      {{"--scheme", "pam", "--m-ary", "4"}, 2, {0, 1, 3, 2}},
      {{"--scheme", "psk", "--m-ary", "8", "--ordering", "binary"}, 3, {0, 1, 2, 3, 4, 5, 6, 7}},
      // OQPSK reads its two bits as the index whatever the ordering.
      {{"--scheme", "oqpsk", "--m-ary", "4"}, 2, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    const std::string svg = plot(c.args, "labels.svg");
    // Guards against extra points, which the search for each expected title below would not
    // notice.
    EXPECT_EQ(count(svg, "<title>index "), c.indexOfLabel.size());
    for (size_t label = 0; label < c.indexOfLabel.size(); ++label) {
      // The comma after the index and the colon after the bits close both fields, so index 1
      // cannot match index 12, nor a short label the start of a longer one.
      const std::string title = "<title>index " + std::to_string(c.indexOfLabel[label]) +
                                ", bits " + bits(label, c.k) + ":";
      EXPECT_NE(svg.find(title), std::string::npos) << title;
    }
  }
  // Integer input has no bit labels; a general constellation's points beyond 2^k none either.
  const std::string integers = plot({"--input-type", "integer"}, "integers.svg");
  EXPECT_EQ(count(integers, "<title>index "), 16u);
  EXPECT_EQ(count(integers, ", bits "), 0u);
  const std::string general =
      plot({"--scheme", "general", "--const-real", "1,0,-1", "--const-imag", "0,1,0"}, "gen.svg");
  // Three points leave room for one-bit labels only: indexes 0 and 1 carry a label, while index 2
  // has a title without bits.
  EXPECT_NE(general.find("<title>index 1, bits 1: (0, 1)</title>"), std::string::npos);
  EXPECT_NE(general.find("<title>index 2: (-1, 0)</title>"), std::string::npos);
}

TEST(QfmodPlot, ConstellationLabelsAreThePlotsLabels) {
  const std::vector<std::vector<std::string>> models = {
      {},
      {"--scheme", "psk", "--m-ary", "8"},
      {"--m-ary", "32"},
      {"--scheme", "pam", "--m-ary", "4"},
      {"--scheme", "dpsk", "--m-ary", "8", "--ordering", "binary"},
      {"--scheme", "oqpsk", "--m-ary", "4"},
      {"--scheme", "general", "--const-real", "1,0,-1", "--const-imag", "0,1,0"},
  };
  // Runs both commands with the same model arguments, so any disagreement comes from how they
  // label, not from a table written here.
  for (const auto& args : models) {
    std::vector<std::string> command = {"constellation", "--labels"};
    command.insert(command.end(), args.begin(), args.end());
    const auto result = runQfmod(command);
    // Stops the test here, because the lines read below mean nothing after a failed run.
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = plot(args, "labels.svg");
    const std::vector<std::string> lines = result.outLines();
    EXPECT_EQ(lines.size(), count(svg, "<title>index "));
    for (size_t i = 0; i < lines.size(); ++i) {
      // The label is the last space-separated field of a line, with "-" for an entry that has
      // none. Line i belongs to index i, which the title below relies on.
      const std::string label = lines[i].substr(lines[i].rfind(' ') + 1);
      const std::string title = "<title>index " + std::to_string(i) +
                                (label == "-" ? std::string(":") : ", bits " + label + ":");
      EXPECT_NE(svg.find(title), std::string::npos) << title;
    }
  }
  const auto integers = runQfmod({"constellation", "--labels", "--input-type", "integer"});
  EXPECT_EQ(integers.status, 1);
  EXPECT_EQ(integers.err,
            "qfmod: --labels: integer input selects each entry by its index; bit labels need "
            "--input-type bit\n");
  // The refusal comes before any table entry is printed.
  EXPECT_EQ(integers.out, "");
}

TEST(QfmodPlot, TitlesNameTheSchemeSettingsAndTraces) {
  // The label file holds 16 symbols of 4 bits; at 4 samples a symbol that gives the 64 samples
  // named in the trace caption below.
  const std::string qam =
      plot({"--samples-per-symbol", "4", "--input", writeLabelBits()}, "qam.svg");
  EXPECT_NE(qam.find(">16-QAM, bit input with Gray labels of 4 bits, average power 1</text>"),
            std::string::npos);
  EXPECT_NE(qam.find(">phase offset 0 rad, 4 samples per symbol, frame-based; input: "),
            std::string::npos);
  EXPECT_NE(qam.find(">I and Q of the first 16 symbols (64 samples)</text>"), std::string::npos);
  EXPECT_NE(qam.find(">sample index</text>"), std::string::npos);
  EXPECT_NE(qam.find(">in-phase (I)</text>"), std::string::npos);

  // Sample-based OQPSK: 2N samples a symbol; a short input shows what it holds.
  const std::string oqpsk = plot({"--scheme", "oqpsk", "--m-ary", "4", "--samples-per-symbol", "3",
                                  "--sample-based", "--random", "5", "--seed", "2"},
                                 "oqpsk.svg");
  EXPECT_NE(oqpsk.find(">OQPSK, bit input (2 bits a symbol)</text>"), std::string::npos);
  EXPECT_NE(oqpsk.find("N = 3 (6 samples a symbol, Q delayed by 3), sample-based; input: 5 "
                       "random symbols, seed 2</text>"),
            std::string::npos);
  // Five symbols of 2 * 3 samples are 30 samples, so the caption counts what the input holds.
  EXPECT_NE(oqpsk.find(">I and Q of the first 5 symbols (30 samples)</text>"), std::string::npos);
}

TEST(QfmodPlot, RendersToAPng) {
  // A nonzero status, as the shell returns for a command it cannot find, skips the test instead of
  // failing it.
  if (std::system("rsvg-convert --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
  }
  const std::string svg = svgPath("render.svg");
  const std::string png = svgPath("render.png");
  ASSERT_EQ(runQfmod({"plot", "--scheme", "psk", "--m-ary", "8", "--svg", svg}).status, 0);
  ASSERT_EQ(std::system(("rsvg-convert '" + svg + "' -o '" + png + "'").c_str()), 0);
  const std::string image = qftest::readFile(png);
  // The 8-byte signature, 4-byte length, 4-byte chunk type and two 4-byte sizes take 24 bytes, so
  // this keeps the reads at 16 and 20 inside the string.
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width and height, big-endian, right after the signature and chunk header.
  auto word = [&](size_t at) {
    uint32_t value = 0;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn negative
    // and set all the higher bits. The bytes 00 00 04 74 give 4 * 256 + 116 = 1140.
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(image[at + i]);
    return value;
  };
  EXPECT_EQ(word(16), 1140u);
  EXPECT_EQ(word(20), 560u);
}

TEST(QfmodPlot, ManyPointsAreOnePathWithoutLabelsOrTooltips) {
  // Up to 4096 points each has a tooltip; past that all are dots of one path.
  const std::string hovered = plot({"--m-ary", "4096", "--input-type", "integer"}, "hover.svg");
  EXPECT_EQ(count(hovered, "<title>"), 4096u);
  // The text "h0" stands for one dot of the shared path, as the 8192 matches further down show;
  // here there must be none.
  EXPECT_EQ(count(hovered, "h0"), 0u);
  const std::string dots = plot({"--m-ary", "8192", "--input-type", "integer"}, "dots.svg");
  EXPECT_EQ(count(dots, "<title>"), 0u);
  EXPECT_EQ(count(dots, "<path d=\"M"), 1u);
  EXPECT_EQ(count(dots, "h0"), 8192u);
  EXPECT_NE(dots.find(">8192 points: too many to label</text>"), std::string::npos);
  // The last seven characters are the closing tag and its newline, so a file cut short fails here.
  EXPECT_EQ(dots.substr(dots.size() - 7), "</svg>\n");
}

TEST(QfmodPlot, Errors) {
  const std::string path = svgPath("never.svg");
  auto block = runQfmod({"plot", "--input-type", "1.5", "--svg", path});
  EXPECT_EQ(block.status, 2);
  EXPECT_EQ(block.lastErrLine(), "Input type parameter is outside of expected range.");
  EXPECT_FALSE(std::filesystem::exists(path));

  const qftest::Refusal usage[] = {
      {{"plot"}, "qfmod: --svg is required\n"},
      {{"plot", "--svg", path, "--symbols", "0"},
       "qfmod: --symbols: \"0\" is not from 1 to 4096\n"},
      {{"plot", "--svg", "/nonexistent/x.svg"},
       "qfmod: Cannot write SVG file /nonexistent/x.svg: No such file or directory\n"},
      {{"plot", "--svg", path, "--input", "/nonexistent/bits.txt"},
       "qfmod: Cannot read input file /nonexistent/bits.txt: No such file or directory\n"},
  };
  qftest::expectRefused({}, usage);
}

}  // namespace

namespace {

TEST(QfmodPlot, DrawsReceivedSymbolsOverTheConstellation) {
  // Five symbols' values, one far beyond the points (left out) and one not a number.
  const float values[10] = {0.3F, 0.3F, -0.9F, 0.95F, 1.0F, -1.0F, 40.0F, 0.0F, NAN, 0.0F};
  std::string bytes(sizeof values, '\0');
  std::memcpy(bytes.data(), values, sizeof values);
  const std::string received = qftest::writeTempFile("received.cf32", bytes);
  const std::string svg = plot({"--received", received}, "received.svg");
  EXPECT_NE(svg.find("constellation and 5 received symbols"), std::string::npos);
  const size_t dots = svg.find("stroke=\"#8a8a8a\"");
  ASSERT_NE(dots, std::string::npos);
  const size_t path = svg.rfind("<path d=\"", dots);
  EXPECT_EQ(count(svg.substr(path, dots - path), "h0"), 3u);

  const auto missing = runQfmod({"plot", "--svg", svgPath("none.svg"), "--received", "nope.cf32"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.lastErrLine(),
            "qfmod: Cannot read input file nope.cf32: No such file or directory");
}

}  // namespace

namespace {

// The y of point `index` of each eye trace drawn after the panel titled `title`.
std::vector<double> eyeTraceValues(const std::string& svg, const std::string& title, size_t index) {
  std::vector<double> values;
  const size_t panel = svg.find(title);
  if (panel == std::string::npos) return values;
  const std::string trace = "stroke-opacity=\"0.18\"";
  for (size_t at = svg.find("<polyline points=\"", panel); at != std::string::npos;
       at = svg.find("<polyline points=\"", at + 1)) {
    const size_t end = svg.find("/>", at);
    const std::string line = svg.substr(at, end - at);
    if (line.find(trace) == std::string::npos) break;
    std::istringstream points(line.substr(line.find('"') + 1));
    std::string point;
    for (size_t i = 0; points >> point; ++i) {
      if (i == index) values.push_back(std::stod(point.substr(point.find(',') + 1)));
    }
  }
  return values;
}

// The widest of the groups the values fall into, values within `gap` of each other grouped.
double widestGroup(std::vector<double> values, double gap, size_t& groups) {
  std::sort(values.begin(), values.end());
  groups = values.empty() ? 0 : 1;
  double widest = 0;
  double groupStart = values.empty() ? 0 : values.front();
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] - values[i - 1] > gap) {
      ++groups;
      groupStart = values[i];
    }
    widest = std::max(widest, values[i] - groupStart);
  }
  return widest;
}

TEST(QfmodPlot, TheEyeAfterTheMatchedFilterMeetsThePointsAtTheInstants) {
  // 16-QAM: four levels of I. With rrc the sent eye is closed at the instants and the
  // filtered one open to the pulse's residual interference (2 % of the peak either way: a
  // band of some 5 pixels); the mean of a held symbol gives each level exactly at its instant.
  struct Case {
    std::vector<std::string> options;
    size_t instant;  // the point of a trace at the first instant
  };
  const Case cases[] = {
      {{"--samples-per-symbol", "8", "--pulse", "rrc", "--eye"}, 4},
      {{"--samples-per-symbol", "4"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back("--matched-eye");
    const std::string svg = plot(args, "matched-eye.svg");
    const std::vector<double> filtered =
        eyeTraceValues(svg, "eye diagram of I after the matched filter (300 traces)", c.instant);
    ASSERT_EQ(filtered.size(), 300u) << c.options[1];
    size_t groups = 0;
    EXPECT_LE(widestGroup(filtered, 10, groups), 6.0) << c.options[1];
    EXPECT_EQ(groups, 4u) << c.options[1];
    if (c.options.back() == "--eye") {
      // The sent eye, beside it, is not filtered: closed at the instants.
      const std::vector<double> sent = eyeTraceValues(svg, "eye diagram of I (300 traces)", 4);
      EXPECT_GT(widestGroup(sent, 10, groups), 20.0);
    }
  }
}

TEST(QfmodPlot, TheHelpSaysWhichSignalTheEyeAfterTheFilterIsDrawnFrom) {
  const auto help = runQfmod({"plot", "--help"});
  ASSERT_EQ(help.status, 0);
  std::string text;  // the help's words, whatever the wrapping
  std::istringstream words(help.out);
  for (std::string word; words >> word;) text += word + " ";
  for (const char* part :
       {"--matched-eye add the eye diagram of I after the receiver's matched filter",
        "the sent signal's, the eye a perfect receiver sees",
        "--received-samples FILE draw the eye after the matched filter of these samples"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

TEST(QfmodPlot, TheReceivedSamplesEyeIsDrawnAfterTheMatchedFilter) {
  // A file of cf32 samples, and a recording in its own format.
  for (const auto& [name, format] :
       {std::pair{"eye-sent.cf32", "cf32"}, std::pair{"eye-sent.sigmf-data", "ci16"}}) {
    const std::string sent = (qftest::tempDir() / name).string();
    const auto modulated = runQfmod({"modulate", "--samples-per-symbol", "8", "--pulse", "rrc",
                                     "--random", "400", "--format", format, "--output", sent});
    ASSERT_EQ(modulated.status, 0) << modulated.err;
    const std::string svg = plot(
        {"--samples-per-symbol", "8", "--pulse", "rrc", "--received-samples", sent}, "rx-eye.svg");
    const std::vector<double> filtered =
        eyeTraceValues(svg, "received eye diagram of I after the matched filter (300 traces)", 4);
    ASSERT_EQ(filtered.size(), 300u) << name;
    size_t groups = 0;
    EXPECT_LE(widestGroup(filtered, 10, groups), 6.0) << name;
    EXPECT_EQ(groups, 4u) << name;
  }

  // A stream too short for a trace draws the panel with a note.
  const std::string few = qftest::writeTempFile("few.cf32", std::string(64, '\0'));
  const std::string short_ = plot(
      {"--samples-per-symbol", "8", "--pulse", "rrc", "--received-samples", few}, "few-eye.svg");
  EXPECT_NE(short_.find("too few samples for an eye diagram"), std::string::npos);
}

}  // namespace
