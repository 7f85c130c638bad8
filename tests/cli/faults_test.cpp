// qfmod under file and signal faults: a failed write is a failure, a run refused before it
// starts harms no file, and a run stopped by a signal keeps whole samples of whole steps and
// ends by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "tests/cli/qfmod_runner.h"

namespace {

namespace fs = std::filesystem;
using qftest::readFile;

struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string err;
};

// What happens in the child between fork and exec.
using ChildSetup = std::function<void()>;

pid_t spawnQfmod(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath, const ChildSetup& setup = {}) {
  qftest::QfmodCommand command(args);
  const pid_t child = fork();
  if (child == 0) {
    if (setup) setup();
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    command.exec();
  }
  return child;
}

Outcome waitFor(pid_t child, const std::string& errPath) {
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.err = readFile(errPath);
  return outcome;
}

// Whether the child has ended, without reaping it.
bool ended(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

// Reads what the child writes into the FIFO, up to `limit` bytes, and calls `midway` once
// the first `midwayAt` bytes are in. Gives up when the child ends without writing, rather
// than waiting for a writer that never comes.
uint64_t readFifo(const fs::path& fifo, pid_t child, uint64_t limit, uint64_t midwayAt = 0,
                  const std::function<void()>& midway = {}) {
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  uint64_t total = 0;
  bool opened = false;  // a writer has been seen
  std::vector<char> block(1 << 16);
  bool called = false;
  while (total < limit) {
    const ssize_t got = read(fd, block.data(), std::min<uint64_t>(block.size(), limit - total));
    if (got > 0) {
      opened = true;
      total += static_cast<uint64_t>(got);
      if (!called && midway && total >= midwayAt) {
        midway();
        called = true;
      }
      continue;
    }
    if (got == 0 && (opened || ended(child))) break;  // the writer closed it, or never came
    if (got < 0 && errno != EAGAIN) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  close(fd);
  return total;
}

// A private tmpfs of `size` bytes over `dir` in the child's own mount namespace: nothing
// outside the child sees it. False where mounting is not allowed.
bool mountPrivateTmpfs(const fs::path& dir, const char* options, unsigned long flags) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", dir.c_str(), "tmpfs", flags, options) == 0;
}

bool privateMountsWork() {
  static const bool works = [] {
    const fs::path dir = qftest::tempDir() / "mount-probe";
    fs::create_directories(dir);
    const pid_t child = fork();
    if (child == 0) _exit(mountPrivateTmpfs(dir, "size=4k", 0) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return works;
}

// One case: `run` sets up the fault and runs qfmod in `dir`, `check` looks at the files.
struct FaultCase {
  std::string name;
  std::function<Outcome(const fs::path& dir)> run;
  int status;
  // The whole of stderr, "{dir}" standing for the case's folder; "" for nothing at all.
  std::string err;
  std::function<void(const fs::path& dir)> check = {};
};

Outcome runWithStdout(const fs::path& dir, const std::vector<std::string>& args,
                      const std::string& outPath, const ChildSetup& setup = {}) {
  const std::string errPath = (dir / "stderr").string();
  return waitFor(spawnQfmod(args, outPath, errPath, setup), errPath);
}

// Standard output on a device that is always full.
FaultCase fullDevice(const std::string& name, std::vector<std::string> args) {
  return {name, [args](const fs::path& dir) { return runWithStdout(dir, args, "/dev/full"); }, 1,
          "qfmod: Cannot write standard output: No space left on device\n"};
}

const std::string PRECIOUS = "precious samples\n";

// A run refused before its first step: the output file keeps its bytes, and a file that
// did not exist is not left behind.
FaultCase refusedRun(const std::string& name, std::vector<std::string> args, int status,
                     const std::string& err) {
  return {name,
          [args](const fs::path& dir) {
            std::ofstream(dir / "precious.cf32") << PRECIOUS;
            std::vector<std::string> kept = args;
            kept.insert(kept.end(), {"--output", (dir / "precious.cf32").string()});
            runWithStdout(dir, kept, (dir / "stdout").string());
            std::vector<std::string> fresh = args;
            fresh.insert(fresh.end(), {"--output", (dir / "new.cf32").string()});
            return runWithStdout(dir, fresh, (dir / "stdout").string());
          },
          status, err,
          [](const fs::path& dir) {
            EXPECT_EQ(readFile((dir / "precious.cf32").string()), PRECIOUS);
            EXPECT_FALSE(fs::exists(dir / "new.cf32"));
          }};
}

// Steps of 6 samples (two 16-QAM symbols a frame, 3 samples each) from a long random run.
std::vector<std::string> longRun(const std::string& format, const std::string& count) {
  return {"modulate", "--random", count, "--samples-per-symbol", "3", "--input-dims",
          "8",        "--format", format};
}
constexpr size_t SAMPLES_PER_STEP = 6;

size_t samplesIn(const std::string& bytes, const std::string& format) {
  if (format == "text") return qftest::splitLines(bytes).size();
  return bytes.size() / (format == "cf32" ? 8 : 16);
}

// The signal comes once the output file holds a random number of bytes.
FaultCase signalled(int signal, const std::string& format) {
  return {std::string("signal ") + strsignal(signal) + ", " + format,
          [signal, format](const fs::path& dir) {
            std::vector<std::string> args = longRun(format, "100000000");
            const fs::path output = dir / "samples";
            args.insert(args.end(), {"--output", output.string()});
            const std::string errPath = (dir / "stderr").string();
            std::random_device seed;
            const auto threshold = std::uniform_int_distribution<uintmax_t>(1, 400000)(seed);
            SCOPED_TRACE("signal after " + std::to_string(threshold) + " bytes");
            const pid_t child = spawnQfmod(args, (dir / "stdout").string(), errPath);
            std::error_code ignored;
            while ((!fs::exists(output, ignored) || fs::file_size(output, ignored) < threshold) &&
                   !ended(child)) {
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            kill(child, signal);
            return waitFor(child, errPath);
          },
          128 + signal, "",
          [format](const fs::path& dir) {
            const std::string kept = readFile((dir / "samples").string());
            const size_t samples = samplesIn(kept, format);
            ASSERT_GT(samples, 0u);
            EXPECT_EQ(samples % SAMPLES_PER_STEP, 0u) << samples << " samples";
            if (format == "text") {
              EXPECT_EQ(kept.back(), '\n');
            }
            // The same steps of a run that ended there by itself.
            const size_t symbols = samples / 3;
            const std::string reference = (dir / "reference").string();
            std::vector<std::string> args = longRun(format, std::to_string(symbols));
            args.insert(args.end(), {"--output", reference});
            ASSERT_EQ(runWithStdout(dir, args, (dir / "stdout").string()).status, 0);
            EXPECT_TRUE(kept == readFile(reference)) << "the kept steps differ from a whole run";
          }};
}

// SIGINT while the recording's metadata file, a FIFO, waits for its reader: the data file the
// run created is removed again, and the run ends by the signal.
FaultCase signalWhileOpening() {
  return {"a signal while a FIFO is opened",
          [](const fs::path& dir) {
            const fs::path meta = dir / "rec.sigmf-meta";
            mkfifo(meta.c_str(), 0600);
            const std::string errPath = (dir / "stderr").string();
            const pid_t child = spawnQfmod(
                {"modulate", "--random", "10", "--sigmf", "--output", (dir / "rec").string()},
                (dir / "stdout").string(), errPath);
            const auto waitUntil = [child](const std::function<bool()>& done) {
              for (int i = 0; i < 20000 && !done() && !ended(child); ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
            };
            waitUntil([&dir] { return fs::exists(dir / "rec.sigmf-data"); });
            // Time to reach the open that waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(child, SIGINT);
            waitUntil([] { return false; });
            if (!ended(child)) {
              ADD_FAILURE() << "qfmod kept waiting on the FIFO after the signal";
              kill(child, SIGKILL);
            }
            return waitFor(child, errPath);
          },
          128 + SIGINT, "",
          [](const fs::path& dir) {
            EXPECT_FALSE(fs::exists(dir / "rec.sigmf-data"));
            EXPECT_TRUE(fs::exists(dir / "rec.sigmf-meta"));
          }};
}

// qfmod with a module that breaks the contract (tests/support/hostile_module.cpp): it never
// aborts, and the module's message reaches stderr on one line, escaped and capped.
FaultCase hostileModule(const std::string& name, const std::string& subcommand,
                        const std::string& code, int status, const std::string& err) {
  return {"a module that " + name,
          [subcommand, code](const fs::path& dir) {
            const std::string module =
                std::string(std::getenv("QF_BUILD_DIR")) + "/lib/hostile_module.so";
            std::vector<std::string> args = {"--module", module, subcommand};
            if (!code.empty()) args.push_back(code);
            return runWithStdout(dir, args, (dir / "stdout").string());
          },
          status, err};
}

std::vector<FaultCase> faultCases() {
  std::vector<FaultCase> cases = {
      fullDevice("call", {"call", "", "", "", "0"}),
      fullDevice("compile", {"compile"}),
      fullDevice("constellation", {"constellation", "--m-ary", "65536"}),
      fullDevice("--help", {"--help"}),
      fullDevice("--version", {"--version"}),
      fullDevice("modulate", {"modulate", "--random", "10"}),
      {"plot onto a full device",
       [](const fs::path& dir) {
         return runWithStdout(dir, {"plot", "--random", "4", "--svg", "/dev/full"},
                              (dir / "stdout").string());
       },
       1, "qfmod: Cannot write /dev/full: No space left on device\n"},
      {"constellation onto a full tmpfs (a full device where none can be mounted)",
       [](const fs::path& dir) {
         const fs::path mounted = dir / "small";
         fs::create_directories(mounted);
         if (!privateMountsWork()) {
           return runWithStdout(dir, {"constellation", "--m-ary", "65536"}, "/dev/full");
         }
         // Standard output is opened after the mount, inside it.
         return runWithStdout(dir, {"constellation", "--m-ary", "65536"},
                              (mounted / "table.txt").string(),
                              [mounted] { mountPrivateTmpfs(mounted, "size=8k", 0); });
       },
       1, "qfmod: Cannot write standard output: No space left on device\n"},
      {"modulate onto a full tmpfs",
       [](const fs::path& dir) {
         const fs::path mounted = dir / "small";
         fs::create_directories(mounted);
         if (!privateMountsWork()) return Outcome{-2, ""};
         const std::string target = (mounted / "x.cf32").string();
         return runWithStdout(dir, {"modulate", "--random", "100000", "--output", target},
                              (dir / "stdout").string(),
                              [mounted] { mountPrivateTmpfs(mounted, "size=8k", 0); });
       },
       1, "qfmod: Cannot write {dir}/small/x.cf32: No space left on device\n"},
      {"output in a read-only folder",
       [](const fs::path& dir) {
         const fs::path locked = dir / "read-only";
         fs::create_directories(locked);
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
         ChildSetup setup;
         if (privateMountsWork()) {
           setup = [locked] { mountPrivateTmpfs(locked, "size=4k", MS_RDONLY); };
         } else if (geteuid() == 0) {
           return Outcome{-2, ""};  // nothing keeps root out of the folder
         }
         const std::string target = (locked / "x.cf32").string();
         return runWithStdout(dir, {"modulate", "--random", "10", "--output", target},
                              (dir / "stdout").string(), setup);
       },
       1, "qfmod: Cannot write output file {dir}/read-only/x.cf32: {reason}\n"},
      {"a FIFO whose reader stops early",
       [](const fs::path& dir) {
         const fs::path fifo = dir / "fifo";
         mkfifo(fifo.c_str(), 0600);
         const std::string errPath = (dir / "stderr").string();
         const pid_t child =
             spawnQfmod({"modulate", "--random", "100000000", "--output", fifo.string()},
                        (dir / "stdout").string(), errPath);
         readFifo(fifo, child, 100);
         return waitFor(child, errPath);
       },
       0, ""},
      refusedRun("a block error at compile time", {"modulate", "--m-ary", "3", "--random", "10"}, 2,
                 "In case of Bit type input M-ary number parameter must be a scalar positive real "
                 "integer value which is a non-zero power of two.\n"),
      refusedRun("random symbols that fill no whole frame",
                 {"modulate", "--input-dims", "8", "--random", "3"}, 1,
                 "qfmod: --random 3: 12 input values (4 a symbol) are not a whole number of frames "
                 "of 8\n"),
      refusedRun("an engine refusal before the first step",
                 {"modulate", "--input-dims", "0", "--random", "10"}, 2,
                 "Cannot run: the input port has no elements.\n"),
      {"an output another process holds locked",
       [](const fs::path& dir) {
         const fs::path output = dir / "locked.cf32";
         std::ofstream(output) << PRECIOUS;
         const int holder = open(output.c_str(), O_RDONLY);
         EXPECT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
         Outcome outcome =
             runWithStdout(dir, {"modulate", "--random", "10", "--output", output.string()},
                           (dir / "stdout").string());
         close(holder);
         return outcome;
       },
       1,
       "qfmod: Cannot write output file {dir}/locked.cf32: another process is writing it (it "
       "holds its lock)\n",
       [](const fs::path& dir) { EXPECT_EQ(readFile((dir / "locked.cf32").string()), PRECIOUS); }},
      {"an input file cut short during the run",
       [](const fs::path& dir) {
         const fs::path input = dir / "bits.u8";
         std::ofstream(input, std::ios::binary) << std::string(2 << 20, '\0');
         const fs::path fifo = dir / "samples.fifo";
         mkfifo(fifo.c_str(), 0600);
         const std::string errPath = (dir / "stderr").string();
         // One byte in, one cf32 sample out; the output waits on the pipe, far behind the
         // point where the input is cut.
         const pid_t child =
             spawnQfmod({"modulate", "--scheme", "psk", "--m-ary", "2", "--input-format", "u8",
                         "--input", input.string(), "--format", "cf32", "--output", fifo.string()},
                        (dir / "stdout").string(), errPath);
         const uint64_t total = readFifo(fifo, child, UINT64_MAX, 1 << 16,
                                         [&input] { fs::resize_file(input, 1 << 20); });
         EXPECT_EQ(total, uint64_t{8} << 20) << "every sample of the bytes that were there";
         return waitFor(child, errPath);
       },
       1,
       "qfmod: The input file {dir}/bits.u8 ended after 1048576 bytes, but held 2097152 bytes "
       "when it was opened: it was cut short while it was read.\n"},
      signalled(SIGINT, "text"),
      signalled(SIGTERM, "cf32"),
      signalled(SIGHUP, "cf64"),
      signalled(SIGTERM, "text"),
      signalWhileOpening(),
      hostileModule("throws an int", "call", "1", 3,
                    "qfmod: internal error: The block module threw an exception that is not an "
                    "error message.\n"),
      hostileModule("raises controls", "call", "2", 2, "two\\nlines and \\x1b[31mred\\x1b[0m\n"),
      hostileModule("raises a null message", "call", "3", 2,
                    "The block module reported an error without a message.\n"),
      hostileModule("raises 100000 bytes", "call", "4", 2,
                    std::string(1024, 'x') + "... (cut at 1024 bytes)\n"),
      hostileModule("stores controls in the record", "compile", "", 2, "Bad\\r\\n\\x1b[2Jrecord\n"),
  };
  return cases;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(QfmodFaults, EachFaultEndsAsStatedAndHarmsNoFile) {
  size_t number = 0;
  for (const FaultCase& fault : faultCases()) {
    SCOPED_TRACE(fault.name);
    const fs::path dir = qftest::tempDir() / ("fault" + std::to_string(++number));
    fs::create_directories(dir);
    const Outcome outcome = fault.run(dir);
    if (outcome.status == -2) {
      std::printf("skipped (needs a private mount or a folder that keeps root out): %s\n",
                  fault.name.c_str());
      continue;
    }
    EXPECT_EQ(outcome.status, fault.status);
    std::string err = replaceAll(fault.err, "{dir}", dir.string());
    // Permission denied in a read-only folder, a read-only file system over it.
    const std::string reason = privateMountsWork() ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(outcome.err, replaceAll(err, "{reason}", reason));
    if (fault.check) fault.check(dir);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_directory()) fs::permissions(entry, fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

}  // namespace
