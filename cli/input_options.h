// Where a run's input values come from: an input file in one of four formats, or random
// symbols; shared by modulate and plot.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/files.h"
#include "cli/random_symbols.h"
#include "cli/raw_sources.h"
#include "cli/symbol_alphabet.h"
#include "engine/sample_stream.h"

namespace qfcli {

struct InputOptions {
  std::string input;
  std::string format = "text";
  std::string randomCount;
  std::string seed = "1";
  CLI::Option* inputOption = nullptr;
  CLI::Option* randomOption = nullptr;

  // Registers --input, --input-format, --random and --seed on the subcommand.
  void addTo(CLI::App& command);
  bool given() const { return inputOption->count() > 0 || randomOption->count() > 0; }
};

// The input of one run. Opening comes before the model is compiled, so that an unreadable
// file or a bad option value is reported before any block message; the source is made
// once the model's input width is known.
class RunInput {
 public:
  // Reads the option values and opens the input file. With neither --input nor --random
  // and `randomByDefault`, the input is random symbols, as many as setDefaultRandomCount
  // says. Throws UsageError.
  explicit RunInput(const InputOptions& options, bool randomByDefault = false);

  // Whether the input is the default random one, still to be given its count.
  bool randomByDefault() const { return randomByDefault_; }
  void setDefaultRandomCount(uint64_t count);

  // Makes the source for frames of `inputWidth` values of this alphabet. Throws UsageError
  // for packed input without bit input, and for random symbols that do not fill a whole
  // number of frames.
  void prepare(size_t inputWidth, const SymbolAlphabet& alphabet);
  qfengine::SampleSource& source() { return *source_; }

  // The input file, or none (its file null) for random symbols.
  const OpenFile& file() const { return file_; }

  // The share of the input used so far, 0 to 1, or -1 when its size is unknown.
  double fraction() const;
  // "examples/bits.txt", "standard input" or "16 random symbols, seed 1".
  std::string describe() const;

 private:
  InputFormat format_ = InputFormat::text;
  std::optional<uint64_t> randomCount_;
  std::string randomText_;  // COUNT as given
  uint64_t seed_ = 1;
  bool randomByDefault_ = false;
  OpenFile file_;
  int64_t fileSize_ = -1;
  std::unique_ptr<qfengine::SampleSource> source_;
  const ByteCountingSource* raw_ = nullptr;
  const RandomSymbolSource* random_ = nullptr;
};

}  // namespace qfcli
