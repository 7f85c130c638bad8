// qfmod under file and signal faults: a failed write is a failure, a run refused before it
// starts harms no file, and a run stopped by a signal keeps whole samples of whole steps and
// ends by that signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/qfmod_runner.h"

namespace {

namespace fs = std::filesystem;
using qftest::readFile;
using qftest::withArgs;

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

// A run that has not ended after this long hangs: it is killed, and its status says so.
constexpr auto HANG = std::chrono::seconds(60);

Outcome waitFor(pid_t child, const std::string& errPath) {
  const auto deadline = std::chrono::steady_clock::now() + HANG;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "qfmod hung: killed after " << HANG.count() << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
  const auto deadline = std::chrono::steady_clock::now() + HANG;
  while (total < limit && std::chrono::steady_clock::now() < deadline) {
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

// Files of at most `bytes` for the child, a write beyond that failing (EFBIG, "File too
// large") rather than raising SIGXFSZ: a disk that fills at a chosen size, without a mount.
ChildSetup fileSizeLimit(rlim_t bytes) {
  return [bytes] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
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
const std::string OLD_LINE = "old decisions\n";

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

// The file `name` in `dir` holds whole samples of whole steps of longRun(format, ...), the
// same as a run that ended there by itself.
void expectWholeStepsOfALongRun(const fs::path& dir, const std::string& name,
                                const std::string& format) {
  const std::string kept = readFile((dir / name).string());
  const size_t samples = samplesIn(kept, format);
  ASSERT_GT(samples, 0u);
  EXPECT_EQ(samples % SAMPLES_PER_STEP, 0u) << samples << " samples";
  if (format == "text") {
    EXPECT_EQ(kept.back(), '\n');
  }
  const size_t symbols = samples / 3;
  const std::string reference = (dir / "reference").string();
  std::vector<std::string> args = longRun(format, std::to_string(symbols));
  args.insert(args.end(), {"--output", reference});
  ASSERT_EQ(runWithStdout(dir, args, (dir / "stdout").string()).status, 0);
  EXPECT_TRUE(kept == readFile(reference)) << "the kept steps differ from a whole run";
}

// A disk that fills in the middle of a long run, at `limit` bytes: the file ends on the
// last whole step that reached it.
FaultCase fullDiskMidway(const std::string& format, rlim_t limit) {
  return {"a disk that fills midway, " + format,
          [format, limit](const fs::path& dir) {
            std::vector<std::string> args = longRun(format, "1000000");
            args.insert(args.end(), {"--output", (dir / "samples").string()});
            return runWithStdout(dir, args, (dir / "stdout").string(), fileSizeLimit(limit));
          },
          1, "qfmod: Cannot write {dir}/samples: File too large\n",
          [format](const fs::path& dir) { expectWholeStepsOfALongRun(dir, "samples", format); }};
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
          [format](const fs::path& dir) { expectWholeStepsOfALongRun(dir, "samples", format); }};
}

// The names of the files in `dir`, links and folders included.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// With its sample rate, so that stderr holds only what a fault makes.
const std::vector<std::string> QPSK_RECORDING = {
    "modulate", "--scheme", "psk",  "--m-ary", "4", "--random",      "4",
    "--sigmf",  "--format", "cf32", "--seed",  "1", "--sample-rate", "1e6"};

// A recording over an old pair whose metadata is more than the disk takes: the old pair
// stays byte for byte, and nothing is left beside it.
FaultCase recordingOnAFullDisk() {
  return {"a recording over an old one, on a disk too small for its metadata",
          [](const fs::path& dir) {
            std::ofstream(dir / "old.sigmf-data") << PRECIOUS;
            std::ofstream(dir / "old.sigmf-meta") << "{}\n";
            std::vector<std::string> args = QPSK_RECORDING;
            args.insert(args.end(), {"--output", (dir / "old.sigmf-data").string()});
            return runWithStdout(dir, args, (dir / "stdout").string(), fileSizeLimit(512));
          },
          1, "qfmod: Cannot write {dir}/old.sigmf-meta: File too large\n",
          [](const fs::path& dir) {
            EXPECT_EQ(readFile((dir / "old.sigmf-data").string()), PRECIOUS);
            EXPECT_EQ(readFile((dir / "old.sigmf-meta").string()), "{}\n");
            EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"old.sigmf-data", "old.sigmf-meta",
                                                              "stderr", "stdout"}));
          }};
}

// The output names are links to files not there yet, in folders that are: the files are
// made where the links point, and the links stay links.
FaultCase danglingLinksIntoAFolder(const std::string& name, std::vector<std::string> args,
                                   std::vector<std::string> links) {
  return {name,
          [args, links](const fs::path& dir) {
            fs::create_directories(dir / "real");
            for (const std::string& link : links) fs::create_symlink("real/" + link, dir / link);
            std::vector<std::string> named = args;
            named.push_back((dir / links.front()).string());
            return runWithStdout(dir, named, (dir / "stdout").string());
          },
          0, "",
          [links](const fs::path& dir) {
            for (const std::string& link : links) {
              EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
              EXPECT_NE(readFile((dir / "real" / link).string()), "") << link;
            }
          }};
}

// A plain output onto the metadata of a recording being made, whose input (a FIFO) is
// held open without a value: the second run is refused, and the recording ends whole.
FaultCase plainOutputOntoARecordingsMetadata() {
  return {
      "a plain output onto the metadata of a recording being made",
      [](const fs::path& dir) {
        const fs::path fifo = dir / "input.fifo";
        mkfifo(fifo.c_str(), 0600);
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // waits for no reader
        const std::string meta = (dir / "lk.sigmf-meta").string();
        const pid_t recording = spawnQfmod(
            {"modulate", "--input", fifo.string(), "--output", (dir / "lk.sigmf-data").string()},
            (dir / "stdout").string(), (dir / "recording.stderr").string());
        // Until the recording holds the metadata's lock.
        const auto deadline = std::chrono::steady_clock::now() + HANG;
        for (;;) {
          const int probe = open(meta.c_str(), O_RDONLY);
          const bool held = probe >= 0 && flock(probe, LOCK_EX | LOCK_NB) != 0;
          if (probe >= 0) close(probe);
          if (held || ended(recording) || std::chrono::steady_clock::now() > deadline) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Outcome second =
            runWithStdout(dir, {"modulate", "--random", "4", "--format", "cf32", "--output", meta},
                          (dir / "stdout").string());
        close(writer);
        EXPECT_EQ(waitFor(recording, (dir / "recording.stderr").string()).status, 0);
        return second;
      },
      1,
      "qfmod: Cannot write output file {dir}/lk.sigmf-meta: another process is writing it "
      "(it holds its lock)\n",
      [](const fs::path& dir) {
        const auto meta = nlohmann::json::parse(readFile((dir / "lk.sigmf-meta").string()));
        EXPECT_EQ(meta.at("global").at("core:datatype"), "cf32_le");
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

// A receiving subcommand over an existing output, its input a FIFO that the test feeds: the
// signal comes while the run waits for more samples, which then come. The run ends by the
// signal, nothing is left beside the output, and the output is the old one or holds whole
// lines of the run.
// `writes` is whether the run has written by the signal; one that has not (receive, whose
// constant samples hold no packet) leaves the output as it was.
FaultCase signalledReceiver(int signal, const std::string& name, std::vector<std::string> args,
                            size_t wholeBytes = 0, bool writes = true) {
  return {std::string("signal ") + strsignal(signal) + " stops " + name,
          [signal, args](const fs::path& dir) {
            const fs::path fifo = dir / "samples.fifo";
            mkfifo(fifo.c_str(), 0600);
            // Never blocks: the test holds a reading end too, so a full FIFO would wait for ever.
            const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
            std::ofstream(dir / "out.txt") << OLD_LINE;
            std::vector<std::string> words = args;
            words.insert(words.end(), {"--input-format", "cf32", "--input", fifo.string(),
                                       "--output", (dir / "out.txt").string()});
            const std::string errPath = (dir / "stderr").string();
            const pid_t child = spawnQfmod(words, (dir / "stdout").string(), errPath);
            // Samples of 1+0j as the FIFO takes them, for a while; then the signal, and more.
            std::string samples;
            for (int i = 0; i < 4096; ++i) samples.append("\0\0\x80\x3f\0\0\0\0", 8);
            const auto feed = [&](std::chrono::milliseconds time) {
              const auto until = std::chrono::steady_clock::now() + time;
              while (std::chrono::steady_clock::now() < until && !ended(child)) {
                if (write(writer, samples.data(), samples.size()) < 0) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
              }
            };
            feed(std::chrono::milliseconds(300));
            kill(child, signal);
            feed(std::chrono::milliseconds(2000));
            const Outcome outcome = waitFor(child, errPath);
            close(writer);
            return outcome;
          },
          128 + signal, "",
          [wholeBytes, writes](const fs::path& dir) {
            EXPECT_EQ(namesIn(dir),
                      (std::vector<std::string>{"out.txt", "samples.fifo", "stderr", "stdout"}));
            const std::string kept = readFile((dir / "out.txt").string());
            if (!writes) {
              EXPECT_EQ(kept, OLD_LINE);
              return;
            }
            ASSERT_NE(kept, OLD_LINE) << "nothing written before the signal";
            if (wholeBytes > 0) {
              EXPECT_EQ(kept.size() % wholeBytes, 0u) << "a value cut short";
            } else {
              EXPECT_EQ(kept.back(), '\n') << "a line cut short";
            }
          }};
}

// The built qfmod and its libraries copied where every user can run them: the build may lie
// in a folder that only its owner enters (a clone in a private temporary folder, say).
fs::path buildForEveryone() {
  static const fs::path copy = [] {
    const char* built = std::getenv("QF_BUILD_DIR");
    const fs::path from = built != nullptr ? built : ".";
    const fs::path to = qftest::tempDir() / "build-for-everyone";
    fs::create_directories(to / "bin");
    fs::copy_file(from / "bin" / "qfmod", to / "bin" / "qfmod",
                  fs::copy_options::overwrite_existing);
    fs::copy(from / "lib", to / "lib",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
  }();
  return copy;
}

// A run that fails before its first whole output, over an existing file that it writes in
// place because its folder takes no new file: the file keeps its bytes, as modulate's does.
// Root, whom no folder keeps out, runs qfmod as nobody, from a copy nobody can reach.
FaultCase failedRunInPlace(const std::string& name, std::vector<std::string> args) {
  return {
      name + " that fails over a file written in place",
      [args](const fs::path& dir) {
        const fs::path folder = dir / "ro";
        fs::create_directories(folder);
        std::ofstream(folder / "out") << PRECIOUS;
        fs::permissions(folder / "out", fs::perms::all & ~fs::perms::owner_exec &
                                            ~fs::perms::group_exec & ~fs::perms::others_exec);
        std::ofstream(dir / "bad.txt") << "hello\n";
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        ChildSetup setup;
        if (geteuid() == 0) {
          for (const fs::path& up : {qftest::tempDir(), dir}) {
            fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
          }
          // Its stderr is opened after the switch.
          std::ofstream(dir / "stderr");
          fs::permissions(dir / "stderr", fs::perms::others_write, fs::perm_options::add);
          setup = [] {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
          };
        }
        std::vector<std::string> words = args;
        words.insert(words.end(), {"--input", (dir / "bad.txt").string(), "--output",
                                   (folder / "out").string()});
        if (geteuid() != 0) return runWithStdout(dir, words, "/dev/null", setup);
        const char* built = std::getenv("QF_BUILD_DIR");
        const std::string own = built != nullptr ? built : ".";
        setenv("QF_BUILD_DIR", buildForEveryone().c_str(), 1);
        const Outcome outcome = runWithStdout(dir, words, "/dev/null", setup);
        setenv("QF_BUILD_DIR", own.c_str(), 1);
        return outcome;
      },
      1,
      "qfmod: {dir}/bad.txt: line 1 \"hello\" is not a sample \"re im\", after 0 whole samples\n",
      [](const fs::path& dir) {
        EXPECT_EQ(readFile((dir / "ro" / "out").string()), PRECIOUS);
        EXPECT_EQ(namesIn(dir / "ro"), std::vector<std::string>{"out"});
      }};
}

// qfmod ber stopped by a signal during its first point: the table's header stays, and the
// new --svg is removed again.
FaultCase signalledBer(int signal) {
  return {std::string("signal ") + strsignal(signal) + " stops ber",
          [signal](const fs::path& dir) {
            const std::string errPath = (dir / "stderr").string();
            const pid_t child =
                spawnQfmod({"ber", "--ebn0", "0,3", "--min-errors", "1e9", "--max-bits", "1e12",
                            "--threads", "2", "--svg", (dir / "curve.svg").string()},
                           (dir / "stdout").string(), errPath);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(child, signal);
            return waitFor(child, errPath);
          },
          128 + signal, "",
          [](const fs::path& dir) {
            EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"stderr", "stdout"}));
            EXPECT_EQ(readFile((dir / "stdout").string()).rfind("EbN0_dB ", 0), 0u);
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
  const std::string badFirstFrame =
      qftest::writeTempFile("bad-first-frame.u8", std::string("\x05\0\0\0", 4));
  const std::string words = qftest::writeTempFile("words.txt", "hello world\n");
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
      refusedRun(
          "a block error in the first step",
          {"modulate", "--input-format", "u8", "--input", badFirstFrame, "--format", "cf32"}, 2,
          "qfmod: step 0 (input values 0 to 3 of " + badFirstFrame + ")\nInput must be binary.\n"),
      refusedRun("text read as numbers", {"modulate", "--input", words, "--format", "cf32"}, 1,
                 "qfmod: Input value 0 in " + words + " is not a number: \"hello\"\n"),
      {"a dangling link into a missing folder",
       [](const fs::path& dir) {
         fs::create_symlink("missing/target", dir / "x.cf32");
         return runWithStdout(dir,
                              {"modulate", "--random", "10", "--output", (dir / "x.cf32").string()},
                              (dir / "stdout").string());
       },
       1,
       "qfmod: Cannot write output file {dir}/x.cf32: No such file or directory (it links to "
       "{dir}/missing/target)\n",
       [](const fs::path& dir) {
         EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"stderr", "stdout", "x.cf32"}));
       }},
      danglingLinksIntoAFolder("a recording whose two names are dangling links",
                               withArgs(QPSK_RECORDING, {"--output"}),
                               {"x.sigmf-data", "x.sigmf-meta"}),
      danglingLinksIntoAFolder("plot onto a dangling link", {"plot", "--random", "4", "--svg"},
                               {"x.svg"}),
      {"a link from a recording's metadata name to its data name",
       [](const fs::path& dir) {
         std::ofstream(dir / "lp.sigmf-data") << PRECIOUS;
         fs::create_symlink("lp.sigmf-data", dir / "lp.sigmf-meta");
         return runWithStdout(
             dir, withArgs(QPSK_RECORDING, {"--output", (dir / "lp.sigmf-data").string()}),
             (dir / "stdout").string());
       },
       1,
       "qfmod: Cannot write metadata file {dir}/lp.sigmf-meta: it is the same file as output "
       "file {dir}/lp.sigmf-data\n",
       [](const fs::path& dir) {
         EXPECT_EQ(readFile((dir / "lp.sigmf-data").string()), PRECIOUS);
         EXPECT_TRUE(fs::is_symlink(dir / "lp.sigmf-meta"));
       }},
      {"an output named /dev/stdout, which is a pipe",
       [](const fs::path& dir) {
         const fs::path fifo = dir / "stdout.fifo";
         mkfifo(fifo.c_str(), 0600);
         const std::string errPath = (dir / "stderr").string();
         const pid_t child = spawnQfmod(
             {"modulate", "--random", "4", "--format", "cf32", "--output", "/dev/stdout"},
             fifo.string(), errPath);
         EXPECT_EQ(readFifo(fifo, child, UINT64_MAX), 4u * 8u);
         return waitFor(child, errPath);
       },
       0, ""},
      recordingOnAFullDisk(),
      fullDiskMidway("text", 400000),
      fullDiskMidway("cf32", 100001),
      plainOutputOntoARecordingsMetadata(),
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
      signalledReceiver(SIGTERM, "demodulate", {"demodulate"}),
      signalledReceiver(SIGINT, "demodulate --llr", {"demodulate", "--llr", "--scheme", "psk"}, 4),
      signalledReceiver(SIGTERM, "channel", {"channel", "--snr", "10", "--format", "text"}),
      signalledReceiver(SIGINT, "receive",
                        {"receive", "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4",
                         "--pulse", "rrc"},
                        1, false),
      signalledBer(SIGINT),
      failedRunInPlace("demodulate", {"demodulate"}),
      failedRunInPlace("channel", {"channel", "--snr", "10", "--format", "text"}),
      signalledBer(SIGTERM),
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

// The property over every kind of path an output can have and every way a run can end:
// the run ends, and each file is as it was or holds whole steps of the run (a recording's
// two files together: the new pair or the old one).

const std::string OLD = "old contents\n";

// What a path is, without following a link: its kind, its mode, and its bytes or its link.
struct PathState {
  fs::file_type type = fs::file_type::not_found;
  fs::perms perms = fs::perms::none;
  std::string content;
  bool operator==(const PathState&) const = default;
};

std::map<std::string, PathState> snapshot(const fs::path& dir) {
  std::map<std::string, PathState> states;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const fs::file_status status = fs::symlink_status(entry.path());
    PathState state{status.type(), status.permissions(), ""};
    if (status.type() == fs::file_type::regular) state.content = readFile(entry.path().string());
    if (status.type() == fs::file_type::symlink) state.content = fs::read_symlink(entry.path());
    states[entry.path().lexically_relative(dir).string()] = state;
  }
  return states;
}

// One kind of path at the name `name` in `dir`. `target` is where the output lands when it
// can be written ("" when it cannot), relative to `dir`.
struct PathKind {
  const char* kind;
  std::function<void(const fs::path& dir, const std::string& name)> make;
  std::function<std::string(const std::string& name)> target;
  std::string folder = "";  // the folder of the run's names, under `dir`
};

std::vector<PathKind> pathKinds() {
  const auto itself = [](const std::string& name) { return name; };
  const auto none = [](const std::string&) { return std::string(); };
  const auto real = [](const std::string& name) { return "real/" + name; };
  const auto old = [](const fs::path& path, fs::perms perms) {
    std::ofstream(path) << OLD;
    fs::permissions(path, perms);
  };
  return {
      {"a new file", [](const fs::path&, const std::string&) {}, itself},
      {"an existing file",
       [old](const fs::path& dir, const std::string& name) {
         old(dir / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       },
       itself},
      {"a read-only file",
       [old](const fs::path& dir, const std::string& name) {
         old(dir / name, fs::perms::owner_read | fs::perms::group_read);
       },
       itself},
      {"a name in a missing folder", [](const fs::path&, const std::string&) {}, none, "missing/"},
      {"a dangling link into a missing folder",
       [](const fs::path& dir, const std::string& name) {
         fs::create_symlink("missing/" + name, dir / name);
       },
       none},
      {"a dangling link into a folder",
       [](const fs::path& dir, const std::string& name) {
         fs::create_directories(dir / "real");
         fs::create_symlink("real/" + name, dir / name);
       },
       real},
      {"a link to a file",
       [old](const fs::path& dir, const std::string& name) {
         fs::create_directories(dir / "real");
         old(dir / "real" / name, fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("real/" + name, dir / name);
       },
       real},
      {"a link to a link",
       [old](const fs::path& dir, const std::string& name) {
         fs::create_directories(dir / "real");
         old(dir / "real" / name, fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink("real/" + name, dir / "hop");
         fs::create_symlink("hop", dir / name);
       },
       real},
      {"a link loop",
       [](const fs::path& dir, const std::string& name) {
         fs::create_symlink("loop", dir / name);
         fs::create_symlink(name, dir / "loop");
       },
       none},
      {"a FIFO",
       [](const fs::path& dir, const std::string& name) { mkfifo((dir / name).c_str(), 0600); },
       none},
      {"a directory",
       [](const fs::path& dir, const std::string& name) { fs::create_directories(dir / name); },
       none},
      {"a file in a read-only folder",
       [old](const fs::path& dir, const std::string& name) {
         fs::create_directories(dir / "ro");
         old(dir / "ro" / name, fs::perms::owner_read | fs::perms::owner_write);
         fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
       },
       [](const std::string& name) { return "ro/" + name; }, "ro/"},
  };
}

struct RunKind {
  const char* name;
  std::string input;  // bits, 8 a frame
};

struct OutputKind {
  const char* name;
  std::vector<std::string> args;  // before --output
  bool recording;
  bool onMeta;       // for a recording, the path kind is the metadata's name (else the data's)
  size_t stepBytes;  // 0: text, 6 lines a step
};

std::string bits(size_t frames, size_t badFrame) {
  std::string text;
  std::mt19937 random(7);
  for (size_t frame = 0; frame < frames; ++frame) {
    for (int i = 0; i < 8; ++i)
      text += frame == badFrame && i == 0 ? "2 " : random() % 2 ? "1 " : "0 ";
    text += "\n";
  }
  return text;
}

// Whether `kept` is the first whole steps of `whole`.
bool wholeStepsOf(const std::string& kept, const std::string& whole, size_t stepBytes) {
  if (kept.size() > whole.size() || whole.compare(0, kept.size(), kept) != 0) return false;
  if (stepBytes > 0) return kept.size() % stepBytes == 0;
  const auto lines = std::count(kept.begin(), kept.end(), '\n');
  return (kept.empty() || kept.back() == '\n') && lines % SAMPLES_PER_STEP == 0;
}

TEST(QfmodFaults, OverEveryPathKindTheRunEndsAndEachFileIsAsItWasOrHoldsWholeSteps) {
  const RunKind runs[] = {
      {"a whole run", bits(3000, SIZE_MAX)},
      {"a block error in the first step", bits(3000, 0)},
      {"a block error after some batches", bits(3000, 2000)},
  };
  const std::vector<std::string> model = {"modulate", "--samples-per-symbol", "3", "--input-dims",
                                          "8"};
  const OutputKind outputs[] = {
      {"text", withArgs(model, {"--format", "text"}), false, false, 0},
      {"cf32", withArgs(model, {"--format", "cf32"}), false, false, SAMPLES_PER_STEP * 8},
      {"a recording's data", withArgs(model, {"--sigmf"}), true, false, SAMPLES_PER_STEP * 8},
      {"a recording's metadata", withArgs(model, {"--sigmf"}), true, true, SAMPLES_PER_STEP * 8},
  };
  // No limit; less than a step; within the first batch of steps; within a later one.
  const rlim_t limits[] = {0, 64, 40000, 200000};
  size_t number = 0;
  for (const RunKind& run : runs) {
    const std::string input = qftest::writeTempFile("bits" + std::to_string(++number), run.input);
    for (const OutputKind& output : outputs) {
      // What the run writes where nothing is in its way.
      const fs::path reference = qftest::tempDir() / ("reference" + std::to_string(++number));
      fs::create_directories(reference);
      std::vector<std::string> args = withArgs(output.args, {"--input", input, "--output"});
      const std::string name = output.recording ? "out.sigmf-data" : "out";
      runWithStdout(reference, withArgs(args, {(reference / name).string()}),
                    (reference / "stdout").string());
      const std::string wholeData = readFile((reference / name).string());
      const std::string wholeMeta = readFile((reference / "out.sigmf-meta").string());
      for (const PathKind& kind : pathKinds()) {
        for (const rlim_t limit : limits) {
          SCOPED_TRACE(std::string(run.name) + ", " + output.name + " at " + kind.kind +
                       ", files limited to " + std::to_string(limit) + " bytes");
          const fs::path dir = qftest::tempDir() / ("paths" + std::to_string(++number));
          fs::create_directories(dir);
          const std::string& folder = kind.folder;
          const std::string victim = output.onMeta ? "out.sigmf-meta" : name;
          kind.make(dir, victim);
          // A recording's other file is an old one.
          const std::string partner = output.onMeta ? name : "out.sigmf-meta";
          if (output.recording && fs::is_directory(dir / folder) &&
              !fs::exists(fs::symlink_status(dir / folder / partner))) {
            fs::permissions(dir / folder, fs::perms::owner_write, fs::perm_options::add);
            std::ofstream(dir / folder / partner) << OLD;
            if (!folder.empty()) {
              fs::permissions(dir / folder, fs::perms::owner_write, fs::perm_options::remove);
            }
          }
          const auto before = snapshot(dir);
          const std::string errPath = (qftest::tempDir() / "paths.stderr").string();
          const pid_t child =
              spawnQfmod(withArgs(args, {(dir / folder / name).string()}), "/dev/null", errPath,
                         limit > 0 ? fileSizeLimit(limit) : ChildSetup{});
          if (std::string(kind.kind) == "a FIFO") readFifo(dir / victim, child, UINT64_MAX);
          const Outcome outcome = waitFor(child, errPath);
          EXPECT_LE(outcome.status, 2) << outcome.err;
          const auto after = snapshot(dir);

          // Where the data and the metadata land, when they can.
          std::string dataTarget = folder + name;
          std::string metaTarget = output.recording ? folder + "out.sigmf-meta" : "";
          (output.onMeta ? metaTarget : dataTarget) = kind.target(victim);
          std::set<std::string> paths;
          for (const auto& [path, state] : before) paths.insert(path);
          for (const auto& [path, state] : after) paths.insert(path);
          bool dataChanged = false;
          bool metaChanged = false;
          for (const std::string& path : paths) {
            const PathState was = before.count(path) ? before.at(path) : PathState{};
            const PathState is = after.count(path) ? after.at(path) : PathState{};
            if (was == is) continue;
            SCOPED_TRACE(path);
            const bool data = path == dataTarget;
            const bool meta = !metaTarget.empty() && path == metaTarget;
            ASSERT_TRUE(data || meta)
                << "changed, and no output lands there: " << static_cast<int>(was.type) << " to "
                << static_cast<int>(is.type);
            ASSERT_EQ(is.type, fs::file_type::regular);
            if (was.type == fs::file_type::regular) {
              EXPECT_EQ(is.perms, was.perms);
            }
            if (data) {
              dataChanged = true;
              EXPECT_TRUE(wholeStepsOf(is.content, wholeData, output.stepBytes))
                  << is.content.size() << " bytes of " << wholeData.size();
            } else {
              metaChanged = true;
              EXPECT_TRUE(is.content == wholeMeta) << "the metadata is not the whole one";
            }
          }
          if (output.recording && !dataTarget.empty() && !metaTarget.empty()) {
            EXPECT_EQ(dataChanged, metaChanged) << "a recording of one new and one old file";
          }
          fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
          if (fs::exists(dir / "ro")) {
            fs::permissions(dir / "ro", fs::perms::owner_all, fs::perm_options::add);
          }
        }
      }
    }
  }
}

TEST(QfmodFaults, ARecordingWhosePairCannotBeReplacedTogetherIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    const char* victim;                         // the file that could only be written in place
    std::function<void(const fs::path&)> make;  // the obstacle, in the folder `dir`/"pair"
    std::string reason;                         // "{folder}" for the pair's folder
    bool asUserOnly = false;                    // root replaces files in any folder
  };
  const Case cases[] = {
      {"data with another hard link", "out.sigmf-data",
       [](const fs::path& folder) {
         fs::create_hard_link(folder / "out.sigmf-data", folder.parent_path() / "link");
       },
       "it has other hard links"},
      {"metadata with another hard link", "out.sigmf-meta",
       [](const fs::path& folder) {
         fs::create_hard_link(folder / "out.sigmf-meta", folder.parent_path() / "link");
       },
       "it has other hard links"},
      {"a read-only folder", "out.sigmf-data",
       [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       },
       "its folder {folder} takes no new file beside it", true},
  };
  size_t number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.asUserOnly && geteuid() == 0) continue;
    const fs::path dir = qftest::tempDir() / ("unpaired" + std::to_string(++number));
    const fs::path folder = dir / "pair";
    fs::create_directories(folder);
    std::ofstream(folder / "out.sigmf-data") << OLD;
    std::ofstream(folder / "out.sigmf-meta") << OLD;
    c.make(folder);
    const std::string data = (folder / "out.sigmf-data").string();
    const Outcome outcome = runWithStdout(dir, {"modulate", "--random", "400", "--output", data},
                                          (dir / "stdout").string());
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(outcome.status, 1);
    std::string reason = c.reason;
    if (const size_t at = reason.find("{folder}"); at != std::string::npos) {
      reason.replace(at, 8, folder.string());
    }
    EXPECT_EQ(outcome.err, "qfmod: Cannot write the recording " + data + " and " +
                               (folder / "out.sigmf-meta").string() + ": " +
                               (folder / c.victim).string() +
                               " cannot be replaced together with the other file, as " + reason +
                               "; write it where both files can be replaced (in a folder that "
                               "takes new files, as files with no other links)\n");
    EXPECT_EQ(readFile(data), OLD);
    EXPECT_EQ(readFile((folder / "out.sigmf-meta").string()), OLD);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  }
}

// The same property for the receiving side: demodulate and channel, whole or over an input
// cut short, over every kind of output path and file size limit, leave each file as it was
// or holding the first whole lines (or samples) of the run.
TEST(QfmodFaults, ReceiversOverEveryPathKindLeaveEachFileAsItWasOrWhole) {
  const fs::path inputs = qftest::tempDir() / "receiver-inputs";
  fs::create_directories(inputs);
  const std::string samples = (inputs / "samples.cf32").string();
  ASSERT_EQ(runWithStdout(inputs,
                          {"modulate", "--random", "3000", "--scheme", "psk", "--format", "cf32",
                           "--output", samples},
                          (inputs / "stdout").string())
                .status,
            0);
  const std::string bytes = readFile(samples);
  const std::string cut = (inputs / "cut.cf32").string();
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2 + 3);
  const struct {
    const char* name;
    std::vector<std::string> args;  // before --output
    size_t unitBytes;               // 0: text lines
  } outputs[] = {
      {"demodulate", {"demodulate", "--scheme", "psk", "--input-format", "cf32"}, 0},
      {"channel",
       {"channel", "--scheme", "psk", "--input-format", "cf32", "--snr", "10", "--format", "cf32"},
       8},
  };
  const rlim_t limits[] = {0, 64, 20000};
  size_t number = 0;
  for (const auto& output : outputs) {
    const fs::path reference =
        qftest::tempDir() / ("receiver-reference" + std::to_string(++number));
    fs::create_directories(reference);
    runWithStdout(
        reference,
        withArgs(output.args, {"--input", samples, "--output", (reference / "out").string()}),
        (reference / "stdout").string());
    const std::string whole = readFile((reference / "out").string());
    ASSERT_FALSE(whole.empty());
    for (const std::string& input : {samples, cut}) {
      for (const PathKind& kind : pathKinds()) {
        for (const rlim_t limit : limits) {
          SCOPED_TRACE(std::string(output.name) + " of " + input + " at " + kind.kind +
                       ", files limited to " + std::to_string(limit) + " bytes");
          const fs::path dir = qftest::tempDir() / ("receiver-paths" + std::to_string(++number));
          fs::create_directories(dir);
          kind.make(dir, "out");
          const auto before = snapshot(dir);
          const std::string errPath = (qftest::tempDir() / "receiver-paths.stderr").string();
          const pid_t child = spawnQfmod(
              withArgs(output.args,
                       {"--input", input, "--output", (dir / kind.folder / "out").string()}),
              "/dev/null", errPath, limit > 0 ? fileSizeLimit(limit) : ChildSetup{});
          if (std::string(kind.kind) == "a FIFO") readFifo(dir / "out", child, UINT64_MAX);
          const Outcome outcome = waitFor(child, errPath);
          EXPECT_LE(outcome.status, 2) << outcome.err;
          const auto after = snapshot(dir);
          const std::string target = kind.target("out");
          std::set<std::string> paths;
          for (const auto& [path, state] : before) paths.insert(path);
          for (const auto& [path, state] : after) paths.insert(path);
          for (const std::string& path : paths) {
            const PathState was = before.count(path) ? before.at(path) : PathState{};
            const PathState is = after.count(path) ? after.at(path) : PathState{};
            if (was == is) continue;
            SCOPED_TRACE(path);
            ASSERT_EQ(path, target) << "changed, and no output lands there";
            ASSERT_EQ(is.type, fs::file_type::regular);
            if (was.type == fs::file_type::regular) {
              EXPECT_EQ(is.perms, was.perms);
            }
            const std::string& kept = is.content;
            EXPECT_TRUE(kept.size() <= whole.size() && whole.compare(0, kept.size(), kept) == 0)
                << kept.size() << " bytes, not the first of the whole run's " << whole.size();
            if (output.unitBytes > 0) {
              EXPECT_EQ(kept.size() % output.unitBytes, 0u);
            } else if (!kept.empty()) {
              EXPECT_EQ(kept.back(), '\n');
            }
          }
          fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
          if (fs::exists(dir / "ro")) {
            fs::permissions(dir / "ro", fs::perms::owner_all, fs::perm_options::add);
          }
        }
      }
    }
  }
}

TEST(QfmodFaults, ChannelPutsANoisyRecordingInPlaceWholeOrNotAtAll) {
  const fs::path dir = qftest::tempDir() / "channel-pair";
  fs::create_directories(dir);
  const std::string clean = (dir / "clean.sigmf-data").string();
  ASSERT_EQ(
      runWithStdout(
          dir, {"modulate", "--samples-per-symbol", "8", "--random", "4000", "--output", clean},
          (dir / "stdout").string())
          .status,
      0);
  const fs::path noisy = dir / "noisy";
  std::ofstream(noisy.string() + ".sigmf-data") << OLD;
  std::ofstream(noisy.string() + ".sigmf-meta") << OLD;
  // The noisy samples do not fit where the metadata would: neither file may change.
  const Outcome full = runWithStdout(
      dir, {"channel", clean, "--esn0", "10", "--output", noisy.string() + ".sigmf-data"},
      (dir / "stdout").string(), fileSizeLimit(4096));
  EXPECT_EQ(full.status, 1) << full.err;
  EXPECT_EQ(readFile(noisy.string() + ".sigmf-data"), OLD);
  EXPECT_EQ(readFile(noisy.string() + ".sigmf-meta"), OLD);

  const Outcome whole = runWithStdout(
      dir, {"channel", clean, "--esn0", "10", "--output", noisy.string() + ".sigmf-data"},
      (dir / "stdout").string());
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(fs::file_size(noisy.string() + ".sigmf-data"), fs::file_size(clean));
  const std::string wholeMeta = readFile(noisy.string() + ".sigmf-meta");
  EXPECT_NE(wholeMeta, OLD);

  // A clean recording cut short: cut in its first sample, the old pair stays; cut later, the
  // new pair holds every whole sample before the cut, its metadata beside them.
  const std::string cleanBytes = readFile(clean);
  const fs::path cut = dir / "cut";
  fs::copy_file(dir / "clean.sigmf-meta", cut.string() + ".sigmf-meta");
  const auto channelOfCut = [&](size_t bytes) {
    std::ofstream(cut.string() + ".sigmf-data", std::ios::binary) << cleanBytes.substr(0, bytes);
    std::ofstream(noisy.string() + ".sigmf-data") << OLD;
    std::ofstream(noisy.string() + ".sigmf-meta") << OLD;
    return runWithStdout(dir,
                         {"channel", cut.string() + ".sigmf-data", "--esn0", "10", "--output",
                          noisy.string() + ".sigmf-data"},
                         (dir / "stdout").string());
  };
  const Outcome inFirst = channelOfCut(3);
  EXPECT_EQ(inFirst.status, 1);
  EXPECT_EQ(readFile(noisy.string() + ".sigmf-data"), OLD);
  EXPECT_EQ(readFile(noisy.string() + ".sigmf-meta"), OLD);
  const Outcome later = channelOfCut(cleanBytes.size() - 3);
  EXPECT_EQ(later.status, 1);
  EXPECT_EQ(later.err, "qfmod: " + cut.string() +
                           ".sigmf-data: ends part-way through a sample (5 of its 8 bytes), "
                           "after 31999 whole samples\n");
  EXPECT_EQ(fs::file_size(noisy.string() + ".sigmf-data"), cleanBytes.size() - 8);
  EXPECT_EQ(readFile(noisy.string() + ".sigmf-meta"), wholeMeta);
  const Outcome decided =
      runWithStdout(dir, {"demodulate", noisy.string() + ".sigmf-data"}, (dir / "stdout").string());
  EXPECT_EQ(decided.err, "qfmod: " + noisy.string() +
                             ".sigmf-data: ends 7 samples into a symbol of 8, after 3999 whole "
                             "symbols\n");
}

}  // namespace
