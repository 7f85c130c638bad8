// The loadable module as the engine sees it: its exported symbols and its entry point
// reached through dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/call_scope.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/entry.h"

namespace {

// An unset QF_BUILD_DIR gives an empty path, which the tests take as their cue to skip.
std::string modulePath() {
  const char* dir = std::getenv("QF_BUILD_DIR");
  return dir != nullptr ? std::string(dir) + "/lib/quarnelflux.so" : "";
}

// The lines a command prints, or nothing when it cannot run.
std::vector<std::string> outputLines(const std::string& command, int& status) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return lines;
  }
  char buffer[512];
  // A line longer than 511 characters arrives in pieces, each its own entry; the last line may
  // lack a newline.
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  // pclose gives the shell's wait status, so 0 means that the command ran and succeeded.
  status = pclose(pipe);
  return lines;
}

TEST(Module, ExportsOnlyItsEntryPoint) {
  const std::string path = modulePath();
  if (path.empty()) GTEST_SKIP() << "QF_BUILD_DIR is not set";
  int status = 0;
  // The output is thrown away because the status alone tells whether the shell finds nm.
  outputLines("command -v nm >/dev/null 2>&1", status);
  if (status != 0) GTEST_SKIP() << "nm is not installed";

  std::vector<std::string> symbols =
      outputLines("nm -D --defined-only --format=posix '" + path + "'", status);
  ASSERT_EQ(status, 0) << "nm failed on " << path;
  // POSIX format: name, type, value, size.
  ASSERT_EQ(symbols.size(), 1u) << ::testing::PrintToString(symbols);
  // The name ends at the first space and the type letter follows it; T marks a global symbol in
  // the text section, so a data symbol of the same name would fail.
  EXPECT_EQ(symbols[0].substr(0, symbols[0].find(' ')), "vekFunction");
  EXPECT_EQ(symbols[0].substr(symbols[0].find(' ') + 1, 1), "T");
}

struct HandleCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

// Loads the module afresh for each test and looks up its entry point. A skip or a fatal failure in
// SetUp keeps the test's body from running, so the bodies use entry_ unchecked. The handle must
// outlive every call through entry_.
class LoadedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = modulePath();
    if (path.empty()) GTEST_SKIP() << "QF_BUILD_DIR is not set";
    // RTLD_NOW resolves every function at once, so a missing one fails here with dlerror's text
    // and not in the middle of a test.
    handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(handle_, nullptr) << dlerror();
    entry_ = reinterpret_cast<VekEntry>(dlsym(handle_.get(), VEK_ENTRY_NAME));
    ASSERT_NE(entry_, nullptr);
  }

  std::unique_ptr<void, HandleCloser> handle_;
  VekEntry entry_ = nullptr;
};

TEST_F(LoadedModule, AnswersTheConsoleQuery) {
  qfhost::CallScope scope;
  qfhost::ArrayPtr empty = qfhost::makeDoubleArray(0, 0, nullptr);
  // Negative zero compares equal to zero, so the query has to answer it as flag 0.
  qfhost::ArrayPtr flag = qfhost::makeScalar(-0.0);
  const zyArray* rhs[4] = {empty.get(), empty.get(), empty.get(), flag.get()};
  zyArray* lhs[1] = {nullptr};
  entry_(1, lhs, 4, rhs);
  ASSERT_NE(lhs[0], nullptr);
  ASSERT_EQ(zyGetM(lhs[0]), 38u);
  ASSERT_EQ(zyGetN(lhs[0]), 1u);
  EXPECT_EQ(zyGetPr(lhs[0])[19], 5200229.0);
  EXPECT_EQ(zyGetPr(lhs[0])[23], 8192.0);
}

// Three arguments are one short of the minimum. The error must leave the module as an exception
// that this executable can catch by its type, with its text whole.
TEST_F(LoadedModule, RaisesAcrossTheModuleBoundary) {
  qfhost::CallScope scope;
  qfhost::ArrayPtr empty = qfhost::makeDoubleArray(0, 0, nullptr);
  const zyArray* rhs[3] = {empty.get(), empty.get(), empty.get()};
  zyArray* lhs[1] = {nullptr};
  try {
    entry_(1, lhs, 3, rhs);
    // Reached only if the entry returns; without it a query that raised nothing would pass.
    FAIL() << "the query returned";
  } catch (const qfhost::RaisedError& raised) {
    EXPECT_STREQ(raised.what(),
                 "VEK level2 S-function \"quarnelflux\" must be called with at least 4 right hand "
                 "arguments");
  }
}

// A left-hand count of -1 marks the direct call, and the record travels in the second left-hand
// slot, cast to an array pointer. The outcome is read from the record's errorStatus: 113.75 counts
// as 113, while NaN and values beyond int's range are invalid.
TEST_F(LoadedModule, DispatchesADirectCallOnTheRecordInTheLeftHandList) {
  struct {
    double flag;
    const char* message;
  } cases[] = {
      {113, "Unexpected call to mdlSetInputPortDataType"},
      {113.75, "Unexpected call to mdlSetInputPortDataType"},
      {std::nan(""), "Invalid flag encountered in tavrodyn"},
      {3e9, "Invalid flag encountered in tavrodyn"},
      {-4294967183.0, "Invalid flag encountered in tavrodyn"},  // 113 - 2^32 must not wrap
      {107, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh record for each case starts with a null errorStatus, so the message of an earlier
    // case cannot pass for this one's, and the null expected for 107 means something.
    EngineInfo info{};
    BlockRecord record{};
    record.engineInfo = &info;
    qfhost::ArrayPtr flag = qfhost::makeScalar(c.flag);
    const zyArray* rhs[4] = {nullptr, nullptr, nullptr, flag.get()};
    zyArray* lhs[2] = {nullptr, reinterpret_cast<zyArray*>(&record)};
    entry_(-1, lhs, 4, rhs);
    if (c.message == nullptr) {
      EXPECT_EQ(record.errorStatus, nullptr) << c.flag;
    } else {
      EXPECT_STREQ(record.errorStatus, c.message) << c.flag;
    }
  }
}

}  // namespace
