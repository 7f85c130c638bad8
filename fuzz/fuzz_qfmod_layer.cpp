// Fuzzes the layer of qfmod that reads what a user types and the input files, before any of
// it reaches the block: the argument normalizer with the option parsing after it, the
// array-literal parser, the four input readers on arbitrary bytes and the --tune parser.
// The first byte picks the part; the rest is its text or file. Each may refuse its input
// only with a UsageError, and what it reads must be what the bytes say.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/command_line.h"
#include "cli/files/raw_sources.h"
#include "cli/files/text_source.h"
#include "cli/options/argument_normalizer.h"
#include "cli/options/array_literal.h"
#include "cli/options/tune_option.h"
#include "engine/errors.h"
#include "host/call_scope.h"

namespace {

enum Part : uint8_t { ARGUMENTS, ARRAY_LITERAL, TEXT, F64, PACKED, U8, TUNE, PART_COUNT };

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

// The words of a command line, separated by NUL bytes.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    words.push_back(text.substr(start, end - start));
  }
  words.push_back(text.substr(start));
  return words;
}

void fuzzArguments(const std::string& text) {
  // The normalizer only reads the command line; parsing fills it, so it gets a fresh one.
  static qfcli::CommandLine reference;
  std::vector<std::string> normalized;
  try {
    normalized = qfcli::normalizeArguments(reference.app, splitWords(text));
  } catch (const qfengine::UsageError&) {
    return;
  }
  qfcli::CommandLine line;
  std::vector<const char*> arguments{"qfmod"};
  for (const std::string& word : normalized) arguments.push_back(word.c_str());
  try {
    line.app.parse(static_cast<int>(arguments.size()), arguments.data());
  } catch (const CLI::Error&) {
    return;  // CLI11's own refusal, help and version requests included
  }
  // The option values as each subcommand reads them.
  try {
    if (line.app.got_subcommand("compile")) {
      line.compile.dialogParams();
      line.compile.signalOptions(line.compile.dialogParams());
    }
    if (line.app.got_subcommand("modulate")) {
      line.modulate.model.dialogParams();
      line.modulate.model.signalOptions(line.modulate.model.dialogParams());
      for (const std::string& tune : line.modulate.tunes) qfcli::parseTune(tune);
    }
  } catch (const qfengine::UsageError&) {
  }
}

void fuzzArrayLiteral(const std::string& text) {
  qfhost::CallScope scope;
  try {
    qfhost::ArrayPtr array = qfcli::parseArrayLiteral(text);
    const size_t elements = zyGetNumberOfElements(array.get());
    if (elements != zyGetM(array.get()) * zyGetN(array.get())) broken("array shape");
    if (elements > text.size()) broken("more elements than characters");
  } catch (const qfengine::UsageError&) {
  }
}

void fuzzTune(const std::string& text) {
  qfhost::CallScope scope;
  try {
    qfengine::Tune tune = qfcli::parseTune(text);
    if (tune.paramIndex < 0 || tune.paramIndex >= NUM_DIALOG_PARAMS || !tune.value) {
      broken("tune");
    }
  } catch (const qfengine::UsageError&) {
  }
}

// Reads the bytes as an input file of the format in frames of `width` values, and checks
// each value against the bytes it came from.
void fuzzReader(Part part, size_t width, const std::string& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(
      fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"), std::fclose);
  if (!stream) return;  // fmemopen refuses an empty buffer on some libraries
  std::unique_ptr<qfengine::SampleSource> source;
  if (part == TEXT) {
    source = std::make_unique<qfcli::TextSampleSource>(stream.get(), "fuzz input");
  } else {
    const qfcli::InputFormat format = part == F64      ? qfcli::InputFormat::f64
                                      : part == PACKED ? qfcli::InputFormat::packed
                                                       : qfcli::InputFormat::u8;
    source = qfcli::makeRawSource(stream.get(), format, "fuzz input");
  }
  std::vector<double> frame(width);
  uint64_t values = 0;
  try {
    while (source->readFrame(frame)) {
      for (size_t i = 0; i < width; ++i, ++values) {
        const double value = frame[i];
        if (part == U8 && value != static_cast<unsigned char>(bytes[values])) broken("u8 value");
        if (part == PACKED &&
            value != ((static_cast<unsigned char>(bytes[values / 8]) >> (7 - values % 8)) & 1)) {
          broken("packed bit");
        }
        if (part == F64) {
          uint64_t word = 0;
          std::memcpy(&word, bytes.data() + 8 * values, 8);
          if (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
          if (std::bit_cast<uint64_t>(value) != word) broken("f64 bits");
        }
      }
    }
  } catch (const qfengine::UsageError&) {
    return;
  }
  // Every byte was used: a reader that stops early would drop input without a word.
  const uint64_t perByte = part == PACKED ? 8 : 1;
  const uint64_t bytesPer = part == F64 ? 8 : 1;
  if (part != TEXT && values * bytesPer != bytes.size() * perByte) broken("bytes left unread");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto part = static_cast<Part>(data[0] % PART_COUNT);
  if (part == TEXT || part == F64 || part == PACKED || part == U8) {
    if (size < 2) return 0;
    const size_t width = 1 + data[1] % 64;
    fuzzReader(part, width, std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (part) {
    case ARGUMENTS:
      fuzzArguments(text);
      break;
    case ARRAY_LITERAL:
      fuzzArrayLiteral(text);
      break;
    case TUNE:
      fuzzTune(text);
      break;
    default:
      break;
  }
  return 0;
}
