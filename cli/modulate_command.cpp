#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/symbol_alphabet.h"
#include "engine/errors.h"
#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_sinks.h"

namespace qfcli {
namespace {

uint64_t parseStep(const std::string& text, const std::string& tune) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != text.npos) {
    throw qfengine::UsageError("--tune \"" + tune + "\": STEP must be a whole number from 0");
  }
  return std::stoull(text);
}

std::string dialogParamNames() {
  std::string names;
  for (const qfengine::DialogParamSpec& spec : qfengine::dialogParamSpecs()) {
    names += (names.empty() ? "" : ", ") + std::string(spec.option);
  }
  return names;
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
                               "\" is not a dialog parameter; NAME is one of " +
                               dialogParamNames());
  }
  tune.paramIndex = *index;
  tune.value = parseDialogParamOption(*index, "--tune \"" + text + "\"", text.substr(equals + 1));
  return tune;
}

bool outputClosed(std::FILE* output) {
  return std::ferror(output) != 0 && errno == EPIPE;
}

}  // namespace

ProgressMode ModulateCommand::progressMode() const {
  if (quietOption->count() > 0) return ProgressMode::never;
  if (progressOption->count() > 0) return ProgressMode::always;
  return ProgressMode::automatic;
}

int runModulate(const std::string& modulePath, const ModulateCommand& command) {
  qfengine::DialogParams params = command.model.dialogParams();
  const SymbolAlphabet alphabet = symbolAlphabet(params);
  qfengine::SignalOptions signal = command.model.signalOptions();
  std::optional<qfengine::SampleFormat> format = qfengine::parseSampleFormat(command.format);
  if (!format) {
    throw qfengine::UsageError("--format: \"" + command.format + "\" is not text, cf64 or cf32");
  }
  std::vector<qfengine::Tune> tunes;
  for (const std::string& text : command.tunes) tunes.push_back(parseTune(text));
  if (!command.input.given()) {
    throw qfengine::UsageError("modulate: give --input FILE or --random COUNT");
  }
  RunInput input(command.input);
  OpenFile output = openOutputFile(command.output, &input.file());

  auto model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  input.prepare(model->inputWidth(), alphabet);
  auto sink = qfengine::makeStreamSink(output.file.get(), *format, output.label);
  ProgressMeter meter(
      command.progressMode(), [&input] { return input.fraction(); }, output.file.get());
  ProgressSink counted(*sink, meter);
  // Whatever ends the run, what the earlier steps wrote reaches the file.
  struct Flush {
    std::FILE* stream;
    ~Flush() { std::fflush(stream); }
  } flush{output.file.get()};
  qfengine::runModel(*model, input.source(), counted, std::move(tunes));
  if (std::fflush(output.file.get()) != 0 || std::ferror(output.file.get()) != 0) {
    const std::string message = "Cannot write " + output.label + ": " + std::strerror(errno);
    if (outputClosed(output.file.get())) throw qfengine::OutputClosed(message);
    throw qfengine::UsageError(message);
  }
  meter.finish();
  return 0;
}

}  // namespace qfcli
