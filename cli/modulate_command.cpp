#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/commands.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"
#include "engine/text_source.h"

namespace qfcli {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

uint64_t parseStep(const std::string& text, const std::string& tune) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    throw qfengine::UsageError("--tune \"" + tune + "\": STEP must be a whole number from 0");
  }
  return std::stoull(text);
}

// STEP:NAME=VALUE, NAME a parameter option without its dashes, VALUE what it takes.
qfengine::Tune parseTune(const std::string& text) {
  const size_t colon = text.find(':');
  const size_t equals = text.find('=', colon == text.npos ? 0 : colon);
  if (colon == text.npos || equals == text.npos) {
    throw qfengine::UsageError("--tune \"" + text + "\": expected STEP:NAME=VALUE");
  }
  qfengine::Tune tune;
  tune.step = parseStep(text.substr(0, colon), text);
  const std::string name = text.substr(colon + 1, equals - colon - 1);
  std::optional<int> index = qfengine::findDialogParam(name);
  if (!index) {
    throw qfengine::UsageError("--tune \"" + text + "\": \"" + name +
                               "\" is not a dialog parameter");
  }
  tune.paramIndex = *index;
  try {
    tune.value = qfengine::parseDialogParamValue(*index, text.substr(equals + 1));
  } catch (const qfengine::UsageError& error) {
    throw qfengine::UsageError("--tune \"" + text + "\": " + error.what());
  }
  return tune;
}

}  // namespace

int runModulate(const std::string& modulePath, const ModelOptions& options,
                const ModulateCommand& command) {
  qfengine::DialogParams params = options.dialogParams();
  qfengine::SignalOptions signal = options.signalOptions();
  std::optional<qfengine::SampleFormat> format = qfengine::parseSampleFormat(command.format);
  if (!format) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not text, cf64 or cf32");
  }
  std::vector<qfengine::Tune> tunes;
  for (const std::string& text : command.tunes) tunes.push_back(parseTune(text));

  FilePtr inputFile;
  std::FILE* input = stdin;
  std::string inputLabel = "standard input";
  if (command.input != "-") {
    inputFile.reset(std::fopen(command.input.c_str(), "rb"));
    if (!inputFile) {
      throw qfengine::UsageError("Cannot read input file " + command.input + ": " +
                                 std::strerror(errno));
    }
    input = inputFile.get();
    inputLabel = command.input;
  }
  FilePtr outputFile;
  std::FILE* output = stdout;
  std::string outputLabel = "standard output";
  if (!command.output.empty()) {
    outputFile.reset(std::fopen(command.output.c_str(), "wb"));
    if (!outputFile) {
      throw qfengine::UsageError("Cannot write output file " + command.output + ": " +
                                 std::strerror(errno));
    }
    output = outputFile.get();
    outputLabel = command.output;
  }

  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  qfengine::TextSampleSource source(input, inputLabel);
  auto sink = qfengine::makeStreamSink(output, *format, outputLabel);
  // Whatever ends the run, what the earlier steps wrote reaches the file.
  struct Flush {
    std::FILE* stream;
    ~Flush() { std::fflush(stream); }
  } flush{output};
  qfengine::runModel(*model, source, *sink, std::move(tunes));
  if (std::fflush(output) != 0 || std::ferror(output) != 0) {
    throw qfengine::UsageError("Cannot write " + outputLabel + ": " + std::strerror(errno));
  }
  return 0;
}

}  // namespace qfcli
