// qfmod end to end on --random symbols, cf32 to /dev/null, timed as a whole subprocess
// (start-up, random input, the engine's run, conversion and writing): W16's settings, and
// 16-QAM at N = 1 three ways: 4096-value frames, qfmod's default of one symbol a frame, and
// sample-based.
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

struct QfmodCase {
  std::string name;
  int32_t samples;                  // N
  std::vector<std::string> frames;  // the frame options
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
                                        std::to_string(QFMOD_SYMBOLS),
                                        "--format",
                                        "cf32",
                                        "--output",
                                        "/dev/null",
                                        "--quiet"};
  arguments.insert(arguments.end(), c.frames.begin(), c.frames.end());
  for (auto _ : state) {
    if (runQuietly(arguments) != 0) {
      state.SkipWithError("qfmod modulate failed");
      return;
    }
  }
  reportRates(state, QFMOD_SYMBOLS, QFMOD_SYMBOLS * c.samples * 8);
}

}  // namespace

void registerQfmodBenchmark() {
  const QfmodCase cases[] = {
      {QFMOD_W16, 8, {"--input-dims", "4096"}},
      {QFMOD_N1_FRAMES, 1, {"--input-dims", "4096"}},
      {QFMOD_N1_ONE_SYMBOL, 1, {}},
      {QFMOD_N1_SAMPLE_BASED, 1, {"--sample-based"}},
  };
  for (const QfmodCase& c : cases) {
    benchmark::RegisterBenchmark(c.name.c_str(),
                                 [c](benchmark::State& state) { runQfmod(state, c); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace qfbench
