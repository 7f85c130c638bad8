// qfmod's text input: numbers separated by blanks or commas, read a frame at a time.
#include "cli/files/text_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "support/memory_file.h"

namespace {

using qftest::MemoryFile;

TEST(TextSampleSource, ReadsTokensSeparatedByBlanksAndCommas) {
  MemoryFile input(" 1,0\n\t-0 ,, 1e-300\nnan inf 0x1p1 \n");
  qfcli::TextSampleSource source(input.file, "in.txt");
  std::vector<double> frame(3);
  ASSERT_TRUE(source.readFrame(frame));
  // Vector equality treats -0.0 and 0.0 as equal, so the sign of the third value needs its own
  // signbit check below. The double comma after -0 must not yield an empty value.
  EXPECT_EQ(frame, (std::vector<double>{1, 0, 0}));
  EXPECT_TRUE(std::signbit(frame[2]));
  ASSERT_TRUE(source.readFrame(frame));
  EXPECT_EQ(frame[0], 1e-300);
  // NaN compares unequal to itself, so this frame is checked value by value instead of as a whole
  // vector.
  EXPECT_TRUE(std::isnan(frame[1]));
  EXPECT_EQ(frame[2], INFINITY);
  std::vector<double> one(1);
  ASSERT_TRUE(source.readFrame(one));
  // 0x1p1 is hexadecimal floating point, 1 * 2^1 = 2. The blank and newline after it start no
  // further token, so the next read returns false instead of reporting a partial frame.
  EXPECT_EQ(one[0], 2.0);
  EXPECT_FALSE(source.readFrame(one));
}

TEST(TextSampleSource, RefusesWhatIsNotAWholeFrameOfNumbers) {
  // Value numbers in the messages count from 0 across the input: in "1 0 x1 0" the bad token is
  // value 2. A token ends only at a blank or comma, so "0;1" is refused whole, not read as 0.
  const std::pair<const char*, const char*> cases[] = {
      {"1 0 1 0 1", "The input ends with a partial frame: 1 value left over, a frame holds 4."},
      {"1 0 1 0 1 1 0",
       "The input ends with a partial frame: 3 values left over, a frame holds 4."},
      {"1 0 x1 0", "Input value 2 in in.txt is not a number: \"x1\""},
      {"1 0;1 0", "Input value 1 in in.txt is not a number: \"0;1\""},
  };
  for (const auto& [text, message] : cases) {
    MemoryFile input(text);
    qfcli::TextSampleSource source(input.file, "in.txt");
    std::vector<double> frame(4);
    try {
      // Reads until an error, because in the first two cases the opening frame of four is good and
      // only the second call meets the partial one.
      while (source.readFrame(frame)) {
      }
      ADD_FAILURE() << "accepted " << text;
    } catch (const qfengine::UsageError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST(TextSampleSource, KeepsMemoryBoundedOnAnEndlessToken) {
  MemoryFile input(std::string(5000, '7'));
  qfcli::TextSampleSource source(input.file, "in.txt");
  std::vector<double> frame(1);
  EXPECT_THROW(source.readFrame(frame), qfengine::UsageError);
}

}  // namespace
