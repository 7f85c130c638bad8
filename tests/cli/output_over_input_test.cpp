// An output that is the input file itself, under any path or link, or through a redirected
// standard stream, is refused before anything is opened for writing: the input stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::tempDir;

// Eight bits fill two whole frames of the default 16-QAM, so the rows that are meant to go ahead
// do not fail over a partial frame.
constexpr const char* BITS = "0 1 1 0 1 1 0 0\n";

// Both tests below use this type. The message is held without its line end, which the comparison
// adds.
struct Case {
  const char* name;
  std::vector<std::string> args;  // "IN" is the input file's path, "LINK" a link to it
  bool stdinFromInput;            // standard input read from the input file
  bool stdoutToInput;             // standard output appended to the input file
  std::string message;            // "" when the run goes ahead
};

// The whole argument has to match, so a path or option that merely contains IN or LINK passes
// through unchanged.
std::string replaced(const std::string& arg, const std::string& in, const std::string& link) {
  if (arg == "IN") return in;
  if (arg == "LINK") return link;
  return arg;
}

TEST(QfmodOutputOverInput, IsRefusedAndLeavesTheInputWhole) {
  const std::string dir = tempDir().string();
  const std::string in = dir + "/same.txt";
  const std::string link = dir + "/link.txt";
  // The path leaves the directory and enters it again, so it names the same file with different
  // text. Comparing the paths as strings would miss it.
  const std::string other = dir + "/../" + tempDir().filename().string() + "/same.txt";
  // The input is named as the user gave it. The row that reads through LINK therefore writes out
  // its own message with the link's path.
  const std::string same = "it is the same file as input file " + in;
  // The last two rows guard against refusing too much: /dev/null may be input and output at once
  // because it is no regular file, and a different file in the same directory is fine.
  const Case cases[] = {
      {"SamePath",
       {"modulate", "--input", "IN", "--output", "IN"},
       false,
       false,
       "qfmod: Cannot write output file " + in + ": " + same},
      {"Link",
       {"modulate", "--input", "IN", "--output", "LINK"},
       false,
       false,
       "qfmod: Cannot write output file " + link + ": " + same},
      {"OtherPath",
       {"modulate", "--input", "IN", "--output", other},
       false,
       false,
       "qfmod: Cannot write output file " + other + ": " + same},
      {"StandardInput",
       {"modulate", "--input", "-", "--output", "LINK"},
       true,
       false,
       "qfmod: Cannot write output file " + link + ": it is the same file as standard input"},
      {"StandardOutput",
       {"modulate", "--input", "LINK"},
       false,
       true,
       "qfmod: Cannot write standard output: it is the same file as input file " + link},
      {"PlotSvg",
       {"plot", "--input", "IN", "--svg", "LINK"},
       false,
       false,
       "qfmod: Cannot write SVG file " + link + ": " + same},
      {"PlotSvgFromStandardInput",
       {"plot", "--input", "-", "--svg", "IN"},
       true,
       false,
       "qfmod: Cannot write SVG file " + in + ": it is the same file as standard input"},
      {"NotRegularFiles",
       {"modulate", "--input", "/dev/null", "--output", "/dev/null"},
       false,
       false,
       ""},
      {"AnotherFile",
       {"modulate", "--input", "IN", "--output", dir + "/out.txt"},
       false,
       false,
       ""},
  };
  for (const Case& c : cases) {
    // This removes the link itself and leaves its target alone. It has to go first, since
    // create_symlink throws when the name is taken.
    std::filesystem::remove(link);
    // Writing the input anew gives each row a whole file, so damage done in one row cannot show up
    // as a failure of the next.
    qftest::writeTempFile("same.txt", BITS);
    std::filesystem::create_symlink(in, link);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(replaced(arg, in, link));
    const std::string scratch = dir + "/scratch.out";
    // Standard output is appended to its file, so text left by an earlier row would otherwise stay
    // in it.
    std::filesystem::remove(scratch);
    const auto result = qftest::runQfmodOn(args, c.stdinFromInput ? in : "/dev/null",
                                           c.stdoutToInput ? in : scratch);
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
    } else {
      EXPECT_EQ(result.status, 1) << c.name;
      EXPECT_EQ(result.err, c.message + "\n") << c.name;
    }
    // Checked after accepted runs as well as refused ones, since neither may change the input.
    EXPECT_EQ(qftest::readFile(in), BITS) << c.name;
  }
}

}  // namespace

// A recording read as the input has two files: an output that is either of them, by any
// name or link, is refused, and both stay whole.
TEST(QfmodOutputOverInput, EitherFileOfAnInputRecordingIsRefused) {
  const std::string dir = tempDir().string();
  const std::string data = dir + "/in.sigmf-data";
  const std::string meta = dir + "/in.sigmf-meta";
  const std::string link = dir + "/meta-link.txt";
  // One run creates both files of the recording, the metadata next to the data. The rows are
  // worthless without them, hence the ASSERT.
  ASSERT_EQ(qftest::runQfmod({"modulate", "--random", "8", "--output", data}).status, 0);
  // Both contents are kept from before the first row. The files are not restored between rows, so
  // a change made by one row shows in those after it too.
  const std::string dataBytes = qftest::readFile(data);
  const std::string metaBytes = qftest::readFile(meta);
  std::filesystem::create_symlink(meta, link);
  const std::string asMeta = "it is the same file as the input's metadata file " + meta;
  const std::string asData = "it is the same file as input file " + data;
  // Either file's name opens the recording, so the input is given both ways. The message depends
  // on which of the two files the output hits, not on the name used for the input. Paths stand in
  // the rows directly and no placeholders are replaced.
  const Case cases[] = {
      {"ChannelOverTheMetadata",
       {"channel", data, "--snr", "10", "--output", meta},
       false,
       false,
       "qfmod: Cannot write output file " + meta + ": " + asMeta},
      {"ChannelFromTheMetadataOverIt",
       {"channel", meta, "--snr", "10", "--output", meta},
       false,
       false,
       "qfmod: Cannot write output file " + meta + ": " + asMeta},
      {"ChannelRecordingOverTheInput",
       {"channel", meta, "--snr", "10", "--output", data},
       false,
       false,
       "qfmod: Cannot write output file " + data + ": " + asData},
      {"DemodulateOverTheMetadata",
       {"demodulate", data, "--output", meta},
       false,
       false,
       "qfmod: Cannot write output file " + meta + ": " + asMeta},
      {"DemodulateOverALinkToTheMetadata",
       {"demodulate", data, "--output", link},
       false,
       false,
       "qfmod: Cannot write output file " + link + ": " + asMeta},
      {"DemodulateOntoStandardOutputThatIsTheMetadata",
       {"demodulate", data},
       false,
       true,
       "qfmod: Cannot write standard output: " + asMeta},
  };
  for (const Case& c : cases) {
    const auto result =
        qftest::runQfmodOn(c.args, "/dev/null", c.stdoutToInput ? meta : dir + "/scratch.out");
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_EQ(result.err, c.message + "\n") << c.name;
    EXPECT_EQ(qftest::readFile(data), dataBytes) << c.name;
    EXPECT_EQ(qftest::readFile(meta), metaBytes) << c.name;
  }
}
