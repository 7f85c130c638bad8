// qfmod modulate as a stage of a pipeline: standard input and output as pipes, a reader
// that stops early, and the progress line on a terminal, in a log and when it is off.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;

struct PipedRun {
  int status = -1;
  std::string out;  // what was read before the pipe was closed
  std::string err;
};

int waitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readAll(int fd, size_t limit = SIZE_MAX) {
  std::string data;
  char buffer[4096];
  while (data.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - data.size()));
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

// qfmod with pipes on stdin and stdout: writes `input`, closes it, reads at most
// `readLimit` bytes of the output and then closes the reading end.
PipedRun runPiped(const std::vector<std::string>& args, const std::string& input,
                  size_t readLimit = SIZE_MAX) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  const std::string errPath = (qftest::tempDir() / "piped.err").string();
  qftest::QfmodCommand command(args);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(in[1]);
    close(out[0]);
    command.exec();
  }
  close(in[0]);
  close(out[1]);
  // Small inputs only: they fit in the pipe, so writing them all first cannot block.
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  PipedRun run;
  run.out = readAll(out[0], readLimit);
  close(out[0]);
  run.status = waitStatus(child);
  run.err = qftest::readFile(errPath);
  return run;
}

// qfmod with stderr (or, with `terminalFd` 1, stdout) on a terminal (a pseudo-terminal),
// the other to a file.
PipedRun runOnTerminal(const std::vector<std::string>& args, int terminalFd = 2) {
  // posix_openpt rather than openpty, whose newer ioctl valgrind does not know.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  char name[128] = {};
  EXPECT_EQ(ptsname_r(master, name, sizeof name), 0);
  const int slave = open(name, O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  const std::string filePath = (qftest::tempDir() / "terminal.other").string();
  qftest::QfmodCommand command(args);
  const pid_t child = fork();
  if (child == 0) {
    const int file = open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(file, terminalFd == 1 ? 2 : 1);
    dup2(slave, terminalFd);
    close(master);
    command.exec();
  }
  close(slave);
  PipedRun run;
  const std::string onTerminal = readAll(master);  // ends with EIO once the child has gone
  close(master);
  run.status = waitStatus(child);
  (terminalFd == 1 ? run.out : run.err) = onTerminal;
  (terminalFd == 1 ? run.err : run.out) = qftest::readFile(filePath);
  return run;
}

TEST(QfmodStreaming, PipesInAndOut) {
  const std::vector<std::string> args = {"modulate", "--scheme", "psk",      "--m-ary", "4",
                                         "--input",  "-",        "--output", "-"};
  const std::string bits = "0 0  0 1\n1 1, 1 0\n";
  auto piped = runPiped(args, bits);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, runQfmod(args, bits).out);
  EXPECT_EQ(qftest::splitLines(piped.out).size(), 4u);
}

TEST(QfmodStreaming, AReaderThatStopsEarlyEndsTheRunQuietly) {
  // Endless for a test (a hundred million symbols) unless the closed pipe ends it.
  for (const std::string format : {"text", "cf32"}) {
    auto piped = runPiped({"modulate", "--random", "100000000", "--format", format}, "", 1000);
    EXPECT_EQ(piped.status, 0) << format;
    EXPECT_EQ(piped.out.size(), 1000u) << format;
    EXPECT_EQ(piped.err, "") << format;
  }
}

TEST(QfmodStreaming, ForcedProgressWritesWholeLinesToALog) {
  auto done = runQfmod({"modulate", "--random", "2000", "--progress", "--output", "/dev/null"});
  EXPECT_EQ(done.status, 0) << done.err;
  const auto lines = qftest::splitLines(done.err);
  ASSERT_GE(lines.size(), 2u) << done.err;
  EXPECT_EQ(done.err.find('\r'), std::string::npos);
  // At once, before any sample: no rate and no time left guessed from a few steps.
  EXPECT_EQ(lines.front(), "qfmod:   0%");
  EXPECT_EQ(lines.back().rfind("qfmod: done: 2.00 k samples in ", 0), 0u) << lines.back();

  // A block error still ends stderr with the message alone.
  auto failed = runQfmod({"modulate", "--progress", "--input", "-"}, "0 0 0 0 2 0 0 0");
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.lastErrLine(), "Input must be binary.");

  // From a pipe the size is unknown: samples so far instead of a percentage.
  auto piped = runPiped({"modulate", "--progress", "--input", "-"}, "0 0 0 0 0 0 0 1");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(qftest::splitLines(piped.err).front(), "qfmod: 0 samples") << piped.err;

  auto both = runQfmod({"modulate", "--random", "4", "--progress", "--quiet"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "qfmod: --progress excludes --quiet\n");
}

TEST(QfmodStreaming, ProgressOnATerminalIsRedrawnInPlaceAndCleared) {
  auto forced = runOnTerminal({"modulate", "--random", "2000", "--progress"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(qftest::splitLines(forced.out).size(), 2000u);
  EXPECT_EQ(forced.err.rfind("\rqfmod:   0%\033[K", 0), 0u) << forced.err;
  EXPECT_NE(forced.err.find("\033[K"), std::string::npos);
  // Cleared at the end, with no summary: nothing is left on the screen.
  ASSERT_GE(forced.err.size(), 4u);
  EXPECT_EQ(forced.err.substr(forced.err.size() - 4), "\r\033[K");
  EXPECT_EQ(forced.err.find('\n'), std::string::npos);

  // A run shorter than a second shows nothing.
  auto brief = runOnTerminal({"modulate", "--random", "2000"});
  EXPECT_EQ(brief.status, 0);
  EXPECT_EQ(brief.err, "");
}

TEST(QfmodStreaming, BinarySamplesGoToATerminalOnlyWhenAskedFor) {
  for (const std::string format : {"cf32", "cf64", "ci16", "sc8"}) {
    auto refused = runOnTerminal({"modulate", "--random", "4", "--format", format}, 1);
    EXPECT_EQ(refused.status, 1) << format;
    EXPECT_EQ(refused.out, "") << format;
    EXPECT_EQ(refused.err, "qfmod: --format " + format +
                               ": will not write binary samples to a terminal; give --output "
                               "FILE, or --output - to write them anyway\n");
  }
  auto forced =
      runOnTerminal({"modulate", "--random", "4", "--format", "cf32", "--output", "-"}, 1);
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(forced.out.empty());
  auto text = runOnTerminal({"modulate", "--random", "4"}, 1);
  EXPECT_EQ(text.status, 0) << text.err;
}

}  // namespace
