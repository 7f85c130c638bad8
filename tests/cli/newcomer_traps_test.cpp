// What qfmod tells a newcomer at the usual traps: where a block error happened, strings of
// bits in the text format, schemes named as other tools name them, text given as bytes,
// OQPSK's one M, short options, and help in the user's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;
using qftest::withArgs;
using qftest::writeTempFile;

// Four bits a frame at two bits a symbol make each step two QPSK symbols, so step 0 takes input
// values 0 to 3 and step 1 takes 4 to 7. The location texts below count on this, and on bits being
// the default input type.
const std::vector<std::string> QPSK_FRAMES = {"modulate", "--scheme",     "psk", "--m-ary",
                                              "4",        "--input-dims", "4"};

// Each row must end with status 2 and exactly two lines on standard error: the place first, then
// the block's own message with nothing put before it.
TEST(QfmodTraps, ABlockErrorSaysWhereOnTheLineBeforeItsMessage) {
  // The line break has no part in the framing. The eight values split into 0 0 0 1 and 1 1 2 0, so
  // the bad 2 is value 6, yet the expected location names the whole frame, 4 to 7.
  const std::string file = writeTempFile("location-bits.txt", "0 0 0 1\n1 1 2 0\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdinText;
    std::string location;
    std::string message;
  };
  // The integer row relies on the default M of 16: 3 and 15 pass, and 16, at value 2, fails in
  // step 2. In the sample-based row a symbol lasts three steps, so values 0 and 1 cover steps 0 to
  // 2 and the pair 1 2 is taken at step 3. The tune row has no input values to name, so the place
  // is the tune's own text; the tune for step 2 stands ahead of the one for step 0 to show that
  // the step decides, not the order given.
  const Case cases[] = {
      {"a file, steps and values from 0 as --tune counts steps",
       withArgs(QPSK_FRAMES, {"--input", file}), "",
       "qfmod: step 1 (input values 4 to 7 of " + file + ")", "Input must be binary."},
      {"standard input", withArgs(QPSK_FRAMES, {"--input", "-"}), "0 0 0 1 1 1 2 0",
       "qfmod: step 1 (input values 4 to 7 of standard input)", "Input must be binary."},
      {"one value a frame",
       {"modulate", "--input-type", "integer", "--input", "-"},
       "3 15 16",
       "qfmod: step 2 (input value 2 of standard input)",
       "Input must be an integer in the range of 0 to M-1."},
      {"sample-based, at the symbol's first step",
       {"modulate", "--scheme", "psk", "--m-ary", "4", "--sample-based", "--samples-per-symbol",
        "3", "--input", "-"},
       "0 1 1 2",
       "qfmod: step 3 (input values 2 to 3 of standard input)",
       "Input must be binary."},
      {"a tune of the random input",
       {"modulate", "--random", "5", "--tune", "2:phase-offset=inf", "--tune",
        "0:phase-offset=0.1"},
       "",
       "qfmod: step 2 (--tune 2:phase-offset=inf)",
       " Phase offset parameter must be a real valued scalar."},
  };
  for (const Case& c : cases) {
    auto result = runQfmod(c.args, c.stdinText);
    EXPECT_EQ(result.status, 2) << c.name;
    const auto lines = qftest::splitLines(result.err);
    // The two checks below index the lines, so a wrong count has to end the test here instead of
    // reading past the vector.
    ASSERT_EQ(lines.size(), 2u) << c.name << ": " << result.err;
    EXPECT_EQ(lines[0], c.location) << c.name;
    EXPECT_EQ(lines[1], c.message) << c.name;
  }
  // Before the first step there is no place to name: the message stands alone.
  auto compileError = runQfmod({"modulate", "--m-ary", "3", "--random", "1"});
  // The block refuses M, so the status is 2 just as for an error inside a step; the missing
  // location line is the one difference.
  EXPECT_EQ(compileError.status, 2);
  EXPECT_EQ(qftest::splitLines(compileError.err).size(), 1u) << compileError.err;
}

// The same eight bits go in twice, once as separate numbers and once as runs of digits, and both
// must give the same samples.
TEST(QfmodTraps, TheBitsFormatReadsStringsOfBits) {
  auto text = runQfmod(withArgs(QPSK_FRAMES, {"--input", "-"}), "0 1 1 0 1 1 0 0");
  ASSERT_EQ(text.status, 0) << text.err;
  // The groups of 4, 2 and 2 digits are split by a newline with a space and by a tab, and the
  // second split falls inside the frame 1100. White space therefore carries no meaning for frames
  // or symbols in this format.
  auto bits = runQfmod(withArgs(QPSK_FRAMES, {"--input-format", "bits", "--input", "-"}),
                       "0110\n 11\t00\n");
  EXPECT_EQ(bits.status, 0) << bits.err;
  EXPECT_EQ(bits.out, text.out);

  // Bytes count from 0, so in 012,1 the 2 is byte 2, and reading stops there: the comma at byte 3
  // is not reported. The second row gets the same bad input, but its message is about the options,
  // so that conflict has to be found before the bytes are judged.
  const qftest::Refusal errors[] = {
      {{"--input-format", "bits", "--input", "-"},
       "qfmod: Byte 2 of standard input is not a bit: \"2\" (--input-format bits reads 0, 1 and "
       "white space)\n"},
      {{"--input-format", "bits", "--input-type", "integer", "--input", "-"},
       "qfmod: --input-format bits: holds bits, so it needs --input-type bit\n"},
  };
  // The rows leave out the subcommand, as it is given once here; the last argument is the standard
  // input for both rows.
  qftest::expectRefused({"modulate"}, errors, "012,1");
  // Here the four digits before the comma are good, so the comma itself, byte 4, is the one named.
  // The status is 1, not 2, because qfmod refuses the text before the block sees a value.
  auto comma = runQfmod({"modulate", "--input-format", "bits", "--input", "-"}, "0110,1");
  EXPECT_EQ(comma.status, 1);
  EXPECT_EQ(comma.err,
            "qfmod: Byte 4 of standard input is not a bit: \",\" (--input-format bits reads 0, 1 "
            "and white space)\n");
}

TEST(QfmodTraps, TextBitStringsPointToTheBitsFormat) {
  // 0110 is the number 110: the line before the block's message says what happened.
  auto number = runQfmod(withArgs(QPSK_FRAMES, {"--input", "-"}), "0 1 1 0\n0110 1 1 0\n");
  // Value 4 parses as 110, which is no bit, so the block refuses step 1. The order on standard
  // error is fixed: the place, then the hint about the spelling, then the block's message.
  EXPECT_EQ(number.status, 2);
  EXPECT_EQ(number.err,
            "qfmod: step 1 (input values 4 to 7 of standard input)\n"
            "qfmod: input value 4, \"0110\", is read as the number 110; give --input-format bits "
            "to read a string of bits\n"
            "Input must be binary.\n");

  // 0001 is silently the bit 1: a warning the first time, and the run goes on.
  auto bit = runQfmod(withArgs(QPSK_FRAMES, {"--input", "-"}), "0001 1 00 1\n");
  // The text 00 at value 2 is a bit with an extra zero too, but the expected text holds one
  // warning, for value 0 alone. A long input in this style thus does not flood standard error.
  EXPECT_EQ(bit.status, 0);
  EXPECT_EQ(bit.err,
            "qfmod: warning: input value 0 of standard input, \"0001\", is read as the bit 1; give "
            "--input-format bits to read a string of bits\n");
  // Equal samples prove how the tokens were read: 0001 as 1 and 00 as 0, giving the frame 1 1 0 1.
  EXPECT_EQ(bit.out, runQfmod(withArgs(QPSK_FRAMES, {"--input", "-"}), "1 1 0 1").out);

  // Other numbers, and integer input, where 0001 is just 1, get no hint.
  auto plain = runQfmod(withArgs(QPSK_FRAMES, {"--input", "-"}), "0 1 1 0 123 1 1 0");
  // The number 123 holds digits other than 0 and 1, so it cannot be a mistyped string of bits. The
  // block still refuses it in step 1, which leaves the place and the message as the two lines.
  EXPECT_EQ(plain.status, 2);
  EXPECT_EQ(qftest::splitLines(plain.err).size(), 2u) << plain.err;
  // With the default M of 16 the values 1 and 10 are both in range, so the run succeeds with
  // nothing on standard error.
  auto integers = runQfmod({"modulate", "--input-type", "integer", "--input", "-"}, "0001 10");
  EXPECT_EQ(integers.status, 0);
  EXPECT_EQ(integers.err, "");
}

// Each row pins the status and the whole of standard error, so a change to the wording of a hint
// has to be made here as well. Some rows also compare the samples with those of a reference
// command.
TEST(QfmodTraps, EachTrapGetsTheWayOut) {
  const std::string hint = "give --input-format bits to read a string of bits";
  const std::string text = qftest::writeTempFile("hello.txt", "0110 hello\n");
  // Text for 4 KiB, then one byte that no text holds: within the first 4 KiB, or after them.
  std::string binaryLate(4096, 'a');
  // The control byte lands at offset 4096, the first one after 4 KiB of text, so this file still
  // counts as text at its beginning.
  binaryLate += '\x01';
  std::string binaryEarly = binaryLate;
  // The swap moves the control byte to offset 4095, the last place inside the first 4 KiB. The two
  // files have the same length and the same bytes and differ just in the side of the limit, so one
  // must warn and the other must not.
  std::swap(binaryEarly[4095], binaryEarly[4096]);
  const std::string late = qftest::writeTempFile("late.bin", binaryLate);
  const std::string early = qftest::writeTempFile("early.bin", binaryEarly);
  // The file name and the format vary between rows while the rest of the sentence is shared, so
  // standard input can be named the same way as a file.
  const auto textWarning = [](const std::string& file, const char* format) {
    return "qfmod: warning: " + file + " begins with printable text, which --input-format " +
           format +
           " reads as raw bytes; give --input-format text for numbers or bits for 0 and 1 "
           "characters\n";
  };
  // With M of 4 and no offset the points lie at 0, 90, 180 and 270 degrees. Adding pi/4 moves them
  // to 45, 135, 225 and 315, the odd multiples the text speaks of.
  const std::string qpskOffset =
      ", adding --phase-offset 0.7853981633974483 (pi/4) for its points at odd multiples of pi/4 "
      "as other tools place them (point i lies at i pi/2 plus the offset)";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdinText;
    int status;
    std::string err;
    // When not empty: the same output as these arguments give.
    std::vector<std::string> sameOutputAs = {};
  };
  // In the first row 16 digits without a space are one value, while a frame of the default 16-QAM
  // holds 4, so the run ends with status 1. In the second, 0000 is a valid bit 0 and its warning
  // comes out first; then step 0 fails and the hint names 0110, the first value of that frame. The
  // u8 rows with M of 256 succeed because any byte is in range, whereas as bits the first
  // character, 0, is the byte 48 and is refused.
  const Case cases[] = {
      {"a one-line bit string ends in a partial frame",
       {"modulate", "--input", "-"},
       "0110110011110000\n",
       1,
       "qfmod: The input ends with a partial frame: 1 value left over, a frame holds 4. Input "
       "value 0, \"0110110011110000\", is read as the number 110110011110000; " +
           hint + "\n"},
      {"a bit string on each line: the hint names the frame's first",
       {"modulate", "--input", "-"},
       "0110\n1100\n1111\n0000\n",
       2,
       "qfmod: warning: input value 3 of standard input, \"0000\", is read as the bit 0; " + hint +
           "\nqfmod: step 0 (input values 0 to 3 of standard input)\nqfmod: input value 0, "
           "\"0110\", is read as the number 110; " +
           hint + "\nInput must be binary.\n"},
      {"16qam",
       {"compile", "--scheme", "16qam"},
       "",
       1,
       "qfmod: --scheme: \"16qam\" is not a scheme name; give --scheme qam --m-ary 16\n"},
      {"qam16",
       {"modulate", "--scheme", "qam16", "--random", "1"},
       "",
       1,
       "qfmod: --scheme: \"qam16\" is not a scheme name; give --scheme qam --m-ary 16\n"},
      {"the title's 8-PSK",
       {"plot", "--scheme", "8-PSK", "--svg", "-"},
       "",
       1,
       "qfmod: --scheme: \"8-PSK\" is not a scheme name; give --scheme psk --m-ary 8\n"},
      {"8psk in a tune",
       {"modulate", "--random", "1", "--tune", "0:scheme=8psk"},
       "",
       1,
       "qfmod: --tune \"0:scheme=8psk\": \"8psk\" is not a scheme name; give --scheme psk "
       "--m-ary 8\n"},
      {"qpsk",
       {"constellation", "--scheme", "qpsk"},
       "",
       1,
       "qfmod: --scheme: \"qpsk\" is not a scheme name; give --scheme psk --m-ary 4" + qpskOffset +
           "\n"},
      {"bpsk",
       {"compile", "--scheme", "BPSK"},
       "",
       1,
       "qfmod: --scheme: \"BPSK\" is not a scheme name; give --scheme psk --m-ary 2\n"},
      {"a name that is no scheme still gets the list",
       {"compile", "--scheme", "qpsk16"},
       "",
       1,
       "qfmod: --scheme: unknown name \"qpsk16\"; expected psk, dpsk, pam, qam, general or oqpsk "
       "(or their codes 1 to 6)\n"},
      {"--sps",
       {"modulate", "--sps", "3", "--random", "4"},
       "",
       0,
       "",
       {"modulate", "--samples-per-symbol", "3", "--random", "4"}},
      {"a text file as packed bits: the same samples, with a warning",
       {"modulate", "--input-format", "packed", "--input", text},
       "",
       0,
       textWarning(text, "packed"),
       {"modulate", "--input-format", "bits", "--input", "-"}},
      {"a text file as bytes of integers",
       {"modulate", "--input-type", "integer", "--m-ary", "256", "--input-format", "u8", "--input",
        "-"},
       "0110 hello\n",
       0,
       textWarning("standard input", "u8")},
      {"a text file as bytes of bits",
       {"modulate", "--input-format", "u8", "--input", text},
       "",
       2,
       textWarning(text, "u8") + "qfmod: step 0 (input values 0 to 3 of " + text +
           ")\nInput must be binary.\n"},
      {"text for 4 KiB, then a binary byte",
       {"modulate", "--input-type", "integer", "--m-ary", "256", "--input-format", "u8", "--input",
        late},
       "",
       0,
       textWarning(late, "u8")},
      {"a binary byte within the first 4 KiB",
       {"modulate", "--input-type", "integer", "--m-ary", "256", "--input-format", "u8", "--input",
        early},
       "",
       0,
       ""},
  };
  // The bits of "0110 hello\n", most significant first, as the bits format reads them.
  std::string textBits;
  // The text has 11 bytes, so it yields 88 bits, or 22 whole frames of four. A text of another
  // length could leave a partial frame only if its bit count were no multiple of 4, which whole
  // bytes rule out.
  for (unsigned char c : std::string("0110 hello\n")) {
    // Bit 7 goes first, so the character 0, which is 0x30, becomes 00110000. Counting upwards
    // would give 00001100 and the comparison with the packed format would fail.
    for (int bit = 7; bit >= 0; --bit) textBits += (c >> bit) & 1 ? "1" : "0";
  }
  for (const Case& c : cases) {
    auto result = runQfmod(c.args, c.stdinText);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    if (!c.sameOutputAs.empty()) {
      // The packed row's reference reads these bits from standard input. The reference for --sps
      // draws random input instead, and the same default seed gives both of its runs the same
      // data.
      auto reference = runQfmod(c.sameOutputAs, textBits);
      // A failed reference might print nothing, and two empty outputs would then compare as equal,
      // so its success is required first.
      ASSERT_EQ(reference.status, 0) << c.name << ": " << reference.err;
      EXPECT_EQ(result.out, reference.out) << c.name;
    }
  }
}

// M is 16 by default, which OQPSK does not accept. Leaving --m-ary out must therefore work and
// give the same output as --m-ary 4, whichever of these subcommands is used.
TEST(QfmodTraps, OqpskTakesItsOneMWithoutBeingTold) {
  for (const std::string subcommand : {"modulate", "compile", "constellation"}) {
    std::vector<std::string> args = {subcommand, "--scheme", "oqpsk"};
    // Modulate needs a source of input and is refused without one; the other two subcommands run
    // from the model options alone.
    if (subcommand == "modulate") args = withArgs(args, {"--random", "6"});
    auto bare = runQfmod(args);
    EXPECT_EQ(bare.status, 0) << subcommand << ": " << bare.err;
    EXPECT_EQ(bare.out, runQfmod(withArgs(args, {"--m-ary", "4"})).out) << subcommand;
  }
  // An M given is the block's to check.
  auto given = runQfmod({"modulate", "--scheme", "oqpsk", "--m-ary", "16", "--random", "2"});
  // The 16 given here equals the usual default, yet it has to reach the block and be refused.
  // Whether the option was given therefore matters, not just its value.
  EXPECT_EQ(given.status, 2);
  EXPECT_EQ(given.lastErrLine(), "In case of OQPSK modulation M-ary number parameter must be 4.");
}

TEST(QfmodTraps, AnUnknownShortOptionIsNamedWithASuggestion) {
  // In the second row the message names -seed without the =3 that followed it. In the third the
  // option stands before the subcommand, so the message speaks of qfmod itself and points to its
  // general help.
  const qftest::Refusal cases[] = {
      {{"modulate", "-i", "x"},
       "qfmod: unknown option -i for qfmod modulate (did you mean --input?); qfmod modulate "
       "--help lists the options\n"},
      {{"modulate", "-seed=3"},
       "qfmod: unknown option -seed for qfmod modulate (did you mean --seed?); qfmod modulate "
       "--help lists the options\n"},
      {{"-z", "modulate"}, "qfmod: unknown option -z for qfmod; qfmod --help lists the options\n"},
  };
  qftest::expectRefused({}, cases);
  // Numbers that begin with a dash and a letter are still call's arguments.
  auto numbers = runQfmod({"call", "-inf", "-nan", "''", "0"});
  // The status is left unchecked, as the call may fail for other reasons. What counts is that -inf
  // and -nan are not taken for options.
  EXPECT_EQ(numbers.err.find("unknown option"), std::string::npos) << numbers.err;
}

TEST(QfmodTraps, OtherToolsNamesOfASettingPointToOurs) {
  // Neither --beta nor --alpha resembles --rolloff in spelling, so these suggestions have to come
  // from known synonyms. The channel row shows the condition: its subcommand gets no suggestion
  // for --beta. An attached value, as in --alpha=0.25, is left out of the name shown.
  const qftest::Refusal cases[] = {
      {{"modulate", "--beta", "0.5"},
       "qfmod: unknown option --beta for qfmod modulate (did you mean --rolloff?); qfmod "
       "modulate --help lists the options\n"},
      {{"ber", "--alpha=0.25"},
       "qfmod: unknown option --alpha for qfmod ber (did you mean --rolloff?); qfmod ber --help "
       "lists the options\n"},
      {{"demodulate", "--fs", "48000"},
       "qfmod: unknown option --fs for qfmod demodulate (did you mean --sample-rate?); qfmod "
       "demodulate --help lists the options\n"},
      // Where the option is not there, spelling alone suggests.
      {{"channel", "--beta", "0.5"},
       "qfmod: unknown option --beta for qfmod channel; qfmod channel --help lists the "
       "options\n"},
  };
  qftest::expectRefused({}, cases);
}

TEST(QfmodTraps, QuietKeepsNotesAndWarningsOff) {
  // A bit typed as "0001" (a warning) and a period that looks like a rate (a note).
  const std::vector<std::string> args =
      withArgs(QPSK_FRAMES,
               {"--input", "-", "--sample-time", "1e6", "--output", qftest::tempPath("quiet.txt")});
  // This first run proves that the arguments do cause both a warning and a note; without it, the
  // silence checked below could just mean that there was nothing to say.
  auto loud = runQfmod(args, "0001 1 00 1\n");
  EXPECT_EQ(loud.status, 0);
  EXPECT_NE(loud.err.find("qfmod: warning: "), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("qfmod: note: "), std::string::npos) << loud.err;
  auto quiet = runQfmod(withArgs(args, {"--quiet"}), "0001 1 00 1\n");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  // An error still shows.
  auto refused = runQfmod(withArgs(args, {"--quiet"}), "0 1 2 1\n");
  // The frame 0 1 2 1 holds a value that is no bit, so the block refuses it with status 2 even
  // under --quiet. The check looks at the last line, where the block's message stands.
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.lastErrLine(), "Input must be binary.");
}

TEST(QfmodTraps, DemodulateHelpSaysAShapedSignalGoesThroughItsMatchedFilter) {
  const std::string help = runQfmod({"demodulate", "--help"}).out;
  // The search is for the exact phrase with single spaces, so the help must keep it on one line; a
  // line break inside it would make this fail.
  EXPECT_NE(help.find("a shaped signal (--pulse) goes through its matched filter"),
            std::string::npos)
      << help;
}

TEST(QfmodTraps, HelpSpeaksTheUsersWords) {
  for (const std::string subcommand : {"compile", "constellation", "modulate", "plot"}) {
    const std::string help = runQfmod({subcommand, "--help"}).out;
    // The search is case-sensitive, hence the second check for the capitalised word.
    EXPECT_EQ(help.find("dialog"), std::string::npos) << subcommand;
    EXPECT_EQ(help.find("Dialog"), std::string::npos) << subcommand;
    EXPECT_EQ(help.find("frameData"), std::string::npos) << subcommand;
    // The scheme first among the model's options, as it decides what the others mean.
    const size_t scheme = help.find("  --scheme ");
    ASSERT_NE(scheme, std::string::npos) << subcommand;
    // Positions in the text stand for the order of the entries: a smaller offset means that the
    // option is listed earlier.
    EXPECT_LT(scheme, help.find("  --m-ary ")) << subcommand;
    EXPECT_LT(scheme, help.find("  --input-type ")) << subcommand;
    EXPECT_NE(help.find("OQPSK writes 2N samples a symbol"), std::string::npos) << subcommand;
  }
}

}  // namespace
