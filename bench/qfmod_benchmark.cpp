// qfmod end to end on --random symbols, cf32 to /dev/null, timed as a whole subprocess
// (start-up, random input, the engine's run, conversion and writing): W16's settings, and
// 16-QAM at N = 1 three ways: 4096-value frames, qfmod's default of one symbol a frame, and
// sample-based; sample-based at N = 8; and W16 in cf32 and cf64 against dd writing the same
// bytes, to /dev/null and to a file on tmpfs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "bench/bench_suite.h"

extern char** environ;

namespace qfbench {
namespace {

// Enough symbols that start-up is a small part of the run: 16384 frames of 1024 symbols.
constexpr int64_t QFMOD_SYMBOLS = int64_t{1} << 24;

std::string qfmodPath() {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  const std::filesystem::path self(std::string(buffer.data(), length > 0 ? size_t(length) : 0));
  return (self.parent_path() / "qfmod").string();
}

// Whether `qfmod modulate --help` offers --random.
bool offersRandom(const std::string& qfmod) {
  const std::string command = "'" + qfmod + "' modulate --help 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string help;
  std::array<char, 4096> chunk{};
  size_t read = 0;
  while ((read = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    help.append(chunk.data(), read);
  pclose(pipe);
  return help.find("--random") != std::string::npos;
}

// Runs the command with standard output and error on /dev/null; its exit status.
int runQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where an output goes: /dev/null, or a file on tmpfs removed after each run (the removal
// not timed). Empty when the machine has no /dev/shm.
std::string outputPath(bool tmpfs) {
  if (!tmpfs) return "/dev/null";
  if (!std::filesystem::is_directory("/dev/shm")) return "";
  return "/dev/shm/qf_bench_" + std::to_string(getpid()) + ".out";
}

// Runs the command once a iteration, removing `output` after each unless it is /dev/null.
void runTimed(benchmark::State& state, const std::vector<std::string>& arguments,
              const std::string& output, const char* failure) {
  for (auto _ : state) {
    if (runQuietly(arguments) != 0) {
      state.SkipWithError(failure);
      break;
    }
    if (output != "/dev/null") {
      state.PauseTiming();
      std::filesystem::remove(output);
      state.ResumeTiming();
    }
  }
  if (output != "/dev/null") std::filesystem::remove(output);
}

struct QfmodCase {
  std::string name;
  int32_t samples;                  // N
  std::vector<std::string> frames;  // the frame options
  std::string format = "cf32";
  int64_t symbols = QFMOD_SYMBOLS;
  bool tmpfs = false;
};

void runQfmod(benchmark::State& state, const QfmodCase& c) {
  const std::string qfmod = qfmodPath();
  if (!offersRandom(qfmod)) {
    state.SkipWithError("qfmod modulate has no --random option yet; rerun once it has");
    return;
  }
  std::vector<std::string> arguments = {qfmod,
                                        "modulate",
                                        "--scheme",
                                        "qam",
                                        "--m-ary",
                                        "16",
                                        "--input-type",
                                        "bit",
                                        "--ordering",
                                        "gray",
                                        "--samples-per-symbol",
                                        std::to_string(c.samples),
                                        "--random",
                                        std::to_string(c.symbols),
                                        "--format",
                                        c.format,
                                        "--quiet"};
  const std::string output = outputPath(c.tmpfs);
  if (output.empty()) {
    state.SkipWithError("no /dev/shm for the tmpfs rows");
    return;
  }
  arguments.insert(arguments.end(), {"--output", output});
  arguments.insert(arguments.end(), c.frames.begin(), c.frames.end());
  runTimed(state, arguments, output, "qfmod modulate failed");
  const int64_t partBytes = c.format == "cf64" ? 8 : 4;
  reportRates(state, c.symbols, c.symbols * c.samples * 2 * partBytes);
  // A sample-based step is one output sample.
  state.counters["s/sample"] = benchmark::Counter(
      static_cast<double>(c.symbols * c.samples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}

// dd copying W16's output bytes from /dev/zero in writes of one W16 step's output.
void runDd(benchmark::State& state, int64_t partBytes, bool tmpfs) {
  const char* dd = "/bin/dd";
  if (access(dd, X_OK) != 0) {
    state.SkipWithError("no /bin/dd");
    return;
  }
  const std::string output = outputPath(tmpfs);
  if (output.empty()) {
    state.SkipWithError("no /dev/shm for the tmpfs rows");
    return;
  }
  constexpr int64_t W16_STEP_SAMPLES = 1024 * 8;  // 1024 symbols at N = 8
  const int64_t steps = QFMOD_SYMBOLS / 1024;
  const int64_t stepBytes = W16_STEP_SAMPLES * 2 * partBytes;
  const std::vector<std::string> arguments = {dd,
                                              "if=/dev/zero",
                                              "of=" + output,
                                              "bs=" + std::to_string(stepBytes),
                                              "count=" + std::to_string(steps),
                                              "status=none"};
  runTimed(state, arguments, output, "dd failed");
  reportRates(state, QFMOD_SYMBOLS, steps * stepBytes);
}

}  // namespace

void registerQfmodBenchmark() {
  const QfmodCase cases[] = {
      {QFMOD_W16, 8, {"--input-dims", "4096"}},
      {QFMOD_N1_FRAMES, 1, {"--input-dims", "4096"}},
      {QFMOD_N1_ONE_SYMBOL, 1, {}},
      {QFMOD_N1_SAMPLE_BASED, 1, {"--sample-based"}},
      {QFMOD_N8_SAMPLE_BASED, 8, {"--sample-based"}, "cf32", QFMOD_SYMBOLS / 4},
      {QFMOD_W16_CF64, 8, {"--input-dims", "4096"}, "cf64"},
      {QFMOD_W16 + TMPFS_SUFFIX, 8, {"--input-dims", "4096"}, "cf32", QFMOD_SYMBOLS, true},
      {QFMOD_W16_CF64 + TMPFS_SUFFIX, 8, {"--input-dims", "4096"}, "cf64", QFMOD_SYMBOLS, true},
  };
  for (const QfmodCase& c : cases) {
    benchmark::RegisterBenchmark(c.name.c_str(),
                                 [c](benchmark::State& state) { runQfmod(state, c); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const bool tmpfs : {false, true}) {
    const std::string suffix = tmpfs ? TMPFS_SUFFIX : "";
    for (const int64_t partBytes : {4, 8}) {
      const std::string name = (partBytes == 4 ? DD_W16_CF32 : DD_W16_CF64) + suffix;
      benchmark::RegisterBenchmark(
          name.c_str(),
          [partBytes, tmpfs](benchmark::State& state) { runDd(state, partBytes, tmpfs); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace qfbench
