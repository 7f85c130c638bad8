// qfmod call: the console call of the block's entry.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

// Four of the cases below share this text: the flag reached the block but is no single integer, as
// opposed to an integer that names no accepted flag.
const std::string FLAG_MESSAGE =
    "The 4th right hand argument, FLAG, passed to VEK level2 S-function \"quarnelflux\" must be "
    "an integer";

// Three empty strings count as three arguments, one short of the four required. Nothing may reach
// stdout when the block refuses.
TEST(QfmodCall, TooFewArgumentsIsABlockError) {
  auto result = runQfmod({"call", "", "", ""});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.lastErrLine(),
            "VEK level2 S-function \"quarnelflux\" must be called with at least 4 right hand "
            "arguments");
  EXPECT_EQ(result.out, "");
}

// 3e9 is a whole number but above 2147483647, the largest 32-bit int, so it gets the non-integer
// message, as do the two elements of "0,0". 1 and -1 pass that check and fail the next one.
TEST(QfmodCall, FlagArgumentMessages) {
  const std::pair<const char*, std::string> cases[] = {
      {"0.5", FLAG_MESSAGE},
      {"nan", FLAG_MESSAGE},
      {"3e9", FLAG_MESSAGE},
      {"0,0", FLAG_MESSAGE},
      {"1", "Invalid flag passed to VEK level2 S-function \"quarnelflux\""},
      {"-1", "Invalid flag passed to VEK level2 S-function \"quarnelflux\""},
  };
  for (const auto& [flag, message] : cases) {
    auto result = runQfmod({"call", "", "", "", flag});
    EXPECT_EQ(result.status, 2) << flag;
    EXPECT_EQ(result.lastErrLine(), message) << flag;
  }
  // Flag 0 is valid here, which leaves the left-hand count as the only reason for the refusal.
  auto tooMany = runQfmod({"call", "--nlhs", "2", "", "", "", "0"});
  EXPECT_EQ(tooMany.status, 2);
  EXPECT_EQ(tooMany.lastErrLine(),
            "VEK level2 S-function \"quarnelflux\" called with too many left hand arguments");
}

// All three spellings are zero, the last a hexadecimal negative zero. The two that begin with a
// dash must be read as values, not as options.
TEST(QfmodCall, PrintsTheSizesVector) {
  for (const char* zero : {"0", "-0", "-0x0p3"}) {
    auto result = runQfmod({"call", "", "", "", zero});
    ASSERT_EQ(result.status, 0) << zero << result.err;
    auto lines = result.outLines();
    // Stops the test before the indexing below, which would run past the end of a shorter output.
    ASSERT_EQ(lines.size(), 38u) << zero;
    EXPECT_EQ(lines[7], "12");
    EXPECT_EQ(lines[19], "5200229");
    EXPECT_EQ(lines[23], "8192");
    EXPECT_EQ(lines[2], "0");
  }
  auto nlhsZero = runQfmod({"call", "--nlhs", "0", "", "", "", "0"});
  EXPECT_EQ(nlhsZero.outLines().size(), 38u);
}

TEST(QfmodCall, PassesDialogParametersAfterTheFourth) {
  // Twelve valid parameters: 16-QAM, bit input, Gray, average power 1.
  auto result = runQfmod({"call", "", "", "", "0", "16", "1", "2", "2", "2", "1", "1", "0", "1",
                          "1,0,-1,0", "0,1,0,-1", "4"});
  ASSERT_EQ(result.status, 0) << result.err;
  auto lines = result.outLines();
  ASSERT_EQ(lines.size(), 38u);
  // This line was 0 without dialog parameters, so the 1 shows that they reached the block.
  EXPECT_EQ(lines[2], "1");
  EXPECT_EQ(lines[3], "1");
  EXPECT_EQ(lines[6], "-1");
  EXPECT_EQ(lines[31], "2");
}

TEST(QfmodCall, UsageErrors) {
  auto literal = runQfmod({"call", "", "", "", "abc"});
  EXPECT_EQ(literal.status, 1);
  // ARG counts from 1 after the subcommand, so the three empty strings are 1 to 3. A usage error
  // exits with 1, a block error with 2.
  EXPECT_EQ(literal.err, "qfmod: ARG 4: Invalid array literal \"abc\": \"abc\" is not a number\n");
  auto negative = runQfmod({"call", "--nlhs", "-1", "", "", "", "0"});
  EXPECT_EQ(negative.status, 1);
  EXPECT_EQ(negative.err, "qfmod: --nlhs: the left-hand count must be 0 or more\n");
  auto module = runQfmod({"--module", "/nonexistent/quarnelflux.so", "call", "", "", "", "0"});
  EXPECT_EQ(module.status, 1);
  EXPECT_NE(module.err.find("/nonexistent/quarnelflux.so"), std::string::npos);
}

}  // namespace

namespace {

TEST(QfmodCall, AModuleThatReturnsNoResultIsAnEngineError) {
  // QF_BUILD_DIR must be set, because a std::string cannot be built from a null pointer.
  const std::string silent = std::string(std::getenv("QF_BUILD_DIR")) + "/lib/silent_module.so";
  auto result = runQfmod({"--module", silent, "call", "", "", "", "0"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "The block returned without a result and without a message.\n");
  EXPECT_EQ(result.out, "");
}

// The most memory the child held at once, in KiB.
long peakKilobytesOf(const std::vector<std::string>& args, int& status) {
  qftest::QfmodCommand command(args);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    command.exec();
  }
  int raw = 0;
  struct rusage usage {};
  // wait4 reports the usage of this child alone, while RUSAGE_CHILDREN would give the largest of
  // the children reaped so far.
  wait4(child, &raw, 0, &usage);
  // A child ended by a signal yields -1, which matches no expected exit status.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return usage.ru_maxrss;
}

TEST(QfmodCall, ARefusedLeftHandCountCostsNoMemory) {
  for (const char* count : {"134217728", "2147483647"}) {
    auto result = runQfmod({"call", "--nlhs", count, "", "", "", "0"});
    EXPECT_EQ(result.status, 2) << count;
    EXPECT_EQ(result.lastErrLine(),
              "VEK level2 S-function \"quarnelflux\" called with too many left hand arguments");
    // Places for every result would take a GiB and more; qfmod alone takes a few MiB.
    int status = 0;
    // The bound is 256 MiB. At 8 bytes a place, 134217728 places take 1 GiB, four times as much.
    EXPECT_LT(peakKilobytesOf({"call", "--nlhs", count, "", "", "", "0"}, status), 256 * 1024)
        << count;
    // A run that died early would also have a low peak, so the measured run must end in the same
    // refusal.
    EXPECT_EQ(status, 2);
  }
}

}  // namespace
