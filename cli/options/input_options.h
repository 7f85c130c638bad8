// Where a run's input values come from: an input file in one of four formats, or random
// symbols; shared by modulate and plot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/files/random_symbols.h"
#include "cli/files/raw_sources.h"
#include "cli/files/text_source.h"
#include "engine/sample_stream.h"
#include "engine/symbol_alphabet.h"
#include "recording/files.h"

namespace qfcli {

struct InputOptions {
  std::string input;
  std::string format = std::string(inputFormatName(InputFormat::text));
  std::string randomCount;
  std::string seed = "1";
  CLI::Option* inputOption = nullptr;
  CLI::Option* formatOption = nullptr;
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
  // for packed or bits input without bit input, and for random symbols that do not fill a
  // whole number of frames. Warning lines go to `warn` (by default written to stderr): for
  // bit input in the text format, the first token such as "0001" (several 0 and 1 characters
  // read as the bit 0 or 1); for a byte format, an input that begins with printable text. A
  // partial frame of text bit input that holds a string such as "0110" read as a number
  // says so in its message.
  using Warn = std::function<void(const std::string& line)>;
  void prepare(size_t inputWidth, const qfengine::SymbolAlphabet& alphabet, Warn warn = {});
  qfengine::SampleSource& source() { return *source_; }

  // The input file, or none (its file null) for random symbols.
  const qfrecording::OpenFile& file() const { return file_; }

  // The share of the input used so far, 0 to 1, or -1 when its size is unknown.
  double fraction() const;
  // "examples/bits.txt", "standard input" or "16 random symbols, seed 1".
  std::string describe() const;
  // The input as a block error's location names it: "examples/bits.txt", "standard input"
  // or "the random input".
  std::string locationName() const;
  // For a run that stopped on the input values of one frame, first to last (counted from
  // 0): the words that suggest --input-format bits when one of them was a string of 0 and 1
  // characters read as a number other than 0 or 1, such as "0110", naming the first; else
  // empty.
  std::string bitStringHint(uint64_t first, uint64_t last) const;

 private:
  void watchBitStrings(TextSampleSource& source, Warn warn);
  std::string beginsWithTextWarning() const;

  InputFormat format_ = InputFormat::text;
  std::optional<uint64_t> randomCount_;
  std::string randomText_;  // COUNT as given
  uint64_t seed_ = 1;
  bool randomByDefault_ = false;
  qfrecording::OpenFile file_;
  int64_t fileSize_ = -1;
  std::unique_ptr<qfengine::SampleSource> source_;
  const ByteCountingSource* raw_ = nullptr;
  const RandomSymbolSource* random_ = nullptr;
  size_t inputWidth_ = 0;
  // The first token such as "0110" of the latest frame that held one, read as a number other
  // than 0 or 1.
  struct BitString {
    std::string token;
    uint64_t position = 0;
    double value = 0.0;
  };
  std::optional<BitString> frameBitString_;
  bool warnedBitString_ = false;
};

}  // namespace qfcli
