/*
 * Splits titles to fit a given width and checks the exact lines, their count and their estimated
 * widths.
 */
#include "cli/pictures/fitted_title.h"

#include <gtest/gtest.h>

namespace qfcli {
namespace {

TEST(FittedTitle, BreaksAfterCommasAndShortensWhatStillOverflows) {
  const std::string pulsed =
      "16-QAM, bit input with Gray labels of 4 bits, average power 1, root-raised-cosine pulse "
      "(roll-off 0.35, span 8 symbols)";
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  // The long title runs at two widths: 720 breaks it after a comma, while 300 breaks it at a
  // space, although a comma follows "16-QAM", and cuts the second line short.
  const Case cases[] = {
      {"8-PSK, integer input", 720, {"8-PSK, integer input"}},
      {pulsed,
       720,
       {"16-QAM, bit input with Gray labels of 4 bits, average power 1,",
        "root-raised-cosine pulse (roll-off 0.35, span 8 symbols)"}},
      {pulsed, 300, {"16-QAM, bit input with Gray", "labels of 4 bits, average\u2026"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = fittedTitle(c.text, 17, c.width);
    EXPECT_LE(lines.size(), 2u) << c.text;
    for (const std::string& line : lines) {
      // The ellipsis counts towards the width too, so a shortened line must leave room for it.
      EXPECT_LE(estimatedTextWidth(line, 17), c.width) << line;
    }
    EXPECT_EQ(lines, c.lines) << c.width;
  }
}

}  // namespace
}  // namespace qfcli
