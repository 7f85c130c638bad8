// Runs the built qfmod ($QF_BUILD_DIR/bin/qfmod) as a subprocess and collects what it
// prints and its exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace qftest {

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct QfmodResult {
  int status = -1;
  std::string out;
  std::string err;

  std::vector<std::string> outLines() const { return splitLines(out); }
  // The last line of stderr, without its newline.
  std::string lastErrLine() const {
    auto lines = splitLines(err);
    return lines.empty() ? "" : lines.back();
  }
};

// One temporary directory per test program, removed at exit.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qfmod_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& tempDir() {
  static TempDir dir;
  return dir.path();
}

// A path under the temporary directory.
inline std::string tempPath(const std::string& name) {
  return (tempDir() / name).string();
}

inline std::string qfmodPath() {
  const char* dir = std::getenv("QF_BUILD_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/bin/qfmod";
}

// A qfmod command line ready for execv: the built qfmod, then `args`. Made before fork, so
// the child only calls exec().
class QfmodCommand {
 public:
  explicit QfmodCommand(const std::vector<std::string>& args) : words_{qfmodPath()} {
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  QfmodCommand(const QfmodCommand&) = delete;
  QfmodCommand& operator=(const QfmodCommand&) = delete;

  // Replaces the (child) process with qfmod; exits with 127 when that fails.
  [[noreturn]] void exec() {
    execv(argv_[0], argv_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// A file under the temporary directory holding the text.
inline std::string writeTempFile(const std::string& name, const std::string& text) {
  std::filesystem::path path = tempDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

inline std::string readFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// "re im" lines, as modulate's text format writes them.
inline std::vector<std::pair<double, double>> parseSamples(const std::string& text) {
  std::vector<std::pair<double, double>> samples;
  for (const std::string& line : splitLines(text)) {
    char* end = nullptr;
    const double re = std::strtod(line.c_str(), &end);
    const double im = std::strtod(end, nullptr);
    samples.emplace_back(re, im);
  }
  return samples;
}

// qfmod with standard input read from `inPath` and standard output appended to `outPath`,
// as a shell's < and >> would give them.
inline QfmodResult runQfmodOn(const std::vector<std::string>& args, const std::string& inPath,
                              const std::string& outPath) {
  static int counter = 0;
  const std::string errPath = (tempDir() / ("run" + std::to_string(++counter) + ".err")).string();
  QfmodCommand command(args);

  pid_t child = fork();
  if (child == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    command.exec();
  }
  int status = 0;
  waitpid(child, &status, 0);
  QfmodResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

// `args` followed by `more`.
inline std::vector<std::string> withArgs(std::vector<std::string> args,
                                         const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

inline QfmodResult runQfmod(const std::vector<std::string>& args,
                            const std::string& stdinText = "") {
  static int counter = 0;
  const std::string base = "stdio" + std::to_string(++counter);
  return runQfmodOn(args, writeTempFile(base + ".in", stdinText),
                    (tempDir() / (base + ".out")).string());
}

// A command line that qfmod refuses as a usage error: the words after those the test gives
// them all, and the whole of what qfmod must print on stderr.
using Refusal = std::pair<std::vector<std::string>, std::string>;

// What a refused run may have written to stdout: anything (what it wrote before the fault),
// or nothing at all.
enum class RefusedOutput { any, none };

// Runs qfmod on `command` followed by each refusal's words, `stdinText` on standard input,
// and expects each run to exit with 1 and print its message alone on stderr.
inline void expectRefused(const std::vector<std::string>& command,
                          std::span<const Refusal> refusals, const std::string& stdinText = "",
                          RefusedOutput output = RefusedOutput::any) {
  for (const auto& [args, message] : refusals) {
    const std::vector<std::string> words = withArgs(command, args);
    std::string line = "qfmod";
    for (const std::string& word : words) line += " " + word;
    SCOPED_TRACE(line);
    const QfmodResult result = runQfmod(words, stdinText);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message);
    if (output == RefusedOutput::none) {
      EXPECT_EQ(result.out, "");
    }
  }
}

}  // namespace qftest
