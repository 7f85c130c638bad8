/*
 * Chooses where a run's input values come from and builds the source that delivers them frame by
 * frame. InputOptions registers the options, the RunInput constructor settles between random
 * symbols and an opened file, and prepare, called once the frame width and alphabet are known,
 * builds the source. File sources are layered: a text or raw reader, for text bit input a wrapper
 * that explains misread bit strings, and outermost a check that the file was not cut short.
 * RunInput owns the source and the file and keeps plain pointers to the inner readers for progress
 * reports.
 */
#include "cli/options/input_options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/files/partial_frame.h"
#include "cli/files/text_source.h"
#include "cli/options/model_options.h"
#include "cli/options/word_list.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

// The size of a regular file, -1 for anything else (a pipe, a terminal).
int64_t regularFileSize(std::FILE* file) {
  struct stat status {};
  // An empty regular file gives -1 as well, so it gets no check for being cut short and its
  // progress is unknown.
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return -1;
  }
  return static_cast<int64_t>(status.st_size);
}

// The values of a regular file, which must hold to its end as many bytes as it had when it
// was opened: a file cut short while it is read (truncate during a run) is an error rather
// than the end of the input.
class WholeFileSource : public qfengine::SampleSource {
 public:
  WholeFileSource(std::unique_ptr<qfengine::SampleSource> values, const qfrecording::OpenFile& file,
                  int64_t size)
      : values_(std::move(values)), file_(file), size_(size) {}

  bool readFrame(std::span<double> frame) override {
    try {
      // A file cut short can show up as a clean end or as a reader's error over a broken last
      // value or frame. The size is therefore checked in both cases, and the reader's own error
      // goes on only if the file proves whole.
      if (values_->readFrame(frame)) return true;
    } catch (const qfengine::UsageError&) {
      checkWhole();
      throw;
    }
    checkWhole();
    return false;
  }

 private:
  void checkWhole() const {
    std::FILE* stream = file_.file.get();
    const off_t end = ftello(stream);
    // The check applies only once the stream has reached its end and its position is known. A file
    // of 1000 bytes cut to 600 ends at 600 and is refused; one that has grown since it was opened
    // passes.
    if (std::feof(stream) == 0 || end < 0 || end >= size_) return;
    throw qfengine::UsageError("The input file " + file_.label + " ended after " +
                               std::to_string(end) + " bytes, but held " + std::to_string(size_) +
                               " bytes when it was opened: it was cut short while it was read.");
  }

  std::unique_ptr<qfengine::SampleSource> values_;
  const qfrecording::OpenFile& file_;
  int64_t size_;
};

// Text bit input: a partial frame at the end whose values hold a string of bits read as a
// number says so, as a block error on such a value does.
class BitStringHintSource : public qfengine::SampleSource {
 public:
  BitStringHintSource(std::unique_ptr<TextSampleSource> values, const RunInput& input)
      : values_(std::move(values)), input_(input) {}

  bool readFrame(std::span<double> frame) override {
    try {
      return values_->readFrame(frame);
    } catch (const PartialFrameError& error) {
      // The left-over values are the last ones read: with 10 read and 4 left over, the hint is
      // looked for at positions 6 to 9.
      const uint64_t end = values_->valuesRead();
      std::string hint = input_.bitStringHint(end - error.leftOver(), end - 1);
      if (hint.empty()) throw;
      // The hint begins in lower case for use inside a message; here it starts a sentence of its
      // own.
      hint[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(hint[0])));
      throw qfengine::UsageError(std::string(error.what()) + " " + hint);
    }
  }

 private:
  std::unique_ptr<TextSampleSource> values_;
  const RunInput& input_;
};

}  // namespace

void InputOptions::addTo(CLI::App& command) {
  const std::string group = "Input";
  // The option pointers are kept because RunInput asks their count() whether an option was given,
  // which a default value could not tell. So addTo and the parse come before the RunInput
  // constructor.
  inputOption = command
                    .add_option("--input", input,
                                "input values to modulate, - for standard input; default: none, "
                                "give --input or --random")
                    ->type_name("FILE")
                    ->group(group);
  std::vector<std::string> described;
  for (const InputFormatName& each : inputFormatNames()) {
    described.push_back(std::string(each.name) + " (" + std::string(each.description) + ")");
  }
  formatOption = command
                     .add_option("--input-format", format,
                                 "how --input holds its values: " + wordList(described, "or"))
                     ->type_name("FORMAT")
                     ->default_str(std::string(inputFormatName(InputFormat::text)))
                     ->group(group);
  randomOption =
      command
          .add_option("--random", randomCount,
                      "modulate COUNT random symbols instead of --input: k random bits each for "
                      "bit input, else integers 0 to M-1 (std::mt19937_64 seeded with --seed, "
                      "the same values on every platform); default: none")
          ->type_name("COUNT")
          ->group(group);
  CLI::Option* seedOption = command.add_option("--seed", seed, "seed of --random")
                                ->type_name("S")
                                ->default_str("1")
                                ->group(group);
  // CLI11 enforces both rules while parsing: --input together with --random is an error, and so is
  // --seed without --random, even where random input is the default.
  inputOption->excludes(randomOption);
  seedOption->needs(randomOption);
}

RunInput::RunInput(const InputOptions& options, bool randomByDefault) {
  std::optional<InputFormat> format = parseInputFormat(options.format);
  if (!format) {
    throw qfengine::UsageError("--input-format: \"" + options.format + "\" is not " +
                               wordList(inputFormatWords(), "or"));
  }
  // Format and seed are read before the input is chosen, so bad text in either is refused even
  // when the run does not use it.
  format_ = *format;
  seed_ = parseWholeNumberOption("--seed", options.seed);
  if (options.randomOption->count() > 0) {
    randomCount_ = parseWholeNumberOption("--random", options.randomCount);
    randomText_ = options.randomCount;
    return;
  }
  if (options.inputOption->count() == 0 && randomByDefault) {
    // The count starts at 0 as a placeholder; the caller sets the real one through
    // setDefaultRandomCount before prepare, which copies it into the source.
    randomByDefault_ = true;
    setDefaultRandomCount(0);
    return;
  }
  file_ = qfrecording::openInputFile(options.input);
  fileSize_ = regularFileSize(file_.file.get());
}

void RunInput::setDefaultRandomCount(uint64_t count) {
  // The text is kept in step with the count because describe and the error messages print the
  // text.
  randomCount_ = count;
  randomText_ = std::to_string(count);
}

void RunInput::prepare(size_t inputWidth, const qfengine::SymbolAlphabet& alphabet, Warn warn) {
  // After this call the object must stay at its address: the callbacks below capture this, and the
  // wrappers hold references to it and to file_.
  if (randomCount_) {
    const uint64_t perSymbol = static_cast<uint64_t>(alphabet.valuesPerSymbol);
    // Dividing the limit tests for overflow without causing it, and the test for 0 comes first to
    // keep that division valid.
    if (perSymbol == 0 || *randomCount_ > UINT64_MAX / perSymbol) {
      throw qfengine::UsageError("--random " + randomText_ + ": too many symbols");
    }
    // For example, 10 symbols of 3 bits make 30 values: frames of 6 take them exactly, while
    // frames of 8 would leave 6 over, which is refused for an explicit --random.
    const uint64_t values = *randomCount_ * perSymbol;
    // A port without elements is the engine's to refuse when the run starts; the default
    // random input is read only as far as its caller needs.
    if (!randomByDefault_ && inputWidth != 0 && values % inputWidth != 0) {
      throw qfengine::UsageError("--random " + randomText_ + ": " + std::to_string(values) +
                                 " input values (" + std::to_string(perSymbol) +
                                 " a symbol) are not a whole number of frames of " +
                                 std::to_string(inputWidth));
    }
    auto random = std::make_unique<RandomSymbolSource>(alphabet, *randomCount_, seed_);
    // fraction needs the concrete type, so its pointer is taken before ownership moves to source_.
    // The object itself does not move.
    random_ = random.get();
    source_ = std::move(random);
    return;
  }
  if ((format_ == InputFormat::packed || format_ == InputFormat::bits) && !alphabet.bitInput) {
    throw qfengine::UsageError("--input-format " + std::string(inputFormatName(format_)) +
                               ": holds bits, so it needs --input-type bit");
  }
  inputWidth_ = inputWidth;
  if (!warn) warn = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  if (format_ == InputFormat::text) {
    auto text = std::make_unique<TextSampleSource>(file_.file.get(), file_.label);
    // Strings of bits matter only for bit input; for integer symbols a token such as 0110 is
    // simply a number, so neither the watcher nor the hint is added.
    if (alphabet.bitInput) {
      watchBitStrings(*text, std::move(warn));
      source_ = std::make_unique<BitStringHintSource>(std::move(text), *this);
    } else {
      source_ = std::move(text);
    }
  } else {
    // Stays empty for the bits format, whose 0 and 1 characters are printable text by nature and
    // call for no warning.
    std::function<void()> beginsWithText;
    if (format_ != InputFormat::bits) {
      beginsWithText = [this, report = std::move(warn)] { report(beginsWithTextWarning()); };
    }
    auto raw = makeRawSource(file_.file.get(), format_, file_.label, std::move(beginsWithText));
    raw_ = raw.get();
    source_ = std::move(raw);
  }
  // Added last so that it is outermost and sees the errors of the layers within, including the
  // reworded partial-frame error.
  if (fileSize_ > 0)
    source_ = std::make_unique<WholeFileSource>(std::move(source_), file_, fileSize_);
}

void RunInput::watchBitStrings(TextSampleSource& source, Warn warn) {
  source.onBitString([this, report = std::move(warn)](const std::string& token, uint64_t position,
                                                      double value) {
    // A string such as 0110 becomes 110, which is no bit; it is only remembered, for the error
    // that may follow. One such as 0001 becomes a valid 1 and would pass unnoticed, so it is
    // warned about, once a run.
    if (value != 0.0 && value != 1.0) {
      // The block names the first value of a frame that it refuses.
      const auto frameOf = [this](uint64_t at) { return at / std::max<size_t>(inputWidth_, 1); };
      // The first such value of a frame is kept, and one from a different frame replaces it. With
      // frames of 4, position 6 does not displace 5, but 8 does. The max keeps a width of 0 from
      // dividing by zero.
      if (!frameBitString_ || frameOf(frameBitString_->position) != frameOf(position)) {
        frameBitString_ = BitString{token, position, value};
      }
    } else if (!warnedBitString_) {
      warnedBitString_ = true;
      report("qfmod: warning: input value " + std::to_string(position) + " of " + file_.label +
             ", \"" + token + "\", is read as the bit " + (value == 0.0 ? "0" : "1") +
             "; give --input-format bits to read a string of bits");
    }
  });
}

std::string RunInput::bitStringHint(uint64_t first, uint64_t last) const {
  // Both bounds are inclusive. Empty text means that no remembered string lies in the range, and
  // BitStringHintSource then rethrows its error unchanged.
  if (!frameBitString_ || frameBitString_->position < first || frameBitString_->position > last) {
    return "";
  }
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", frameBitString_->value);
  return "input value " + std::to_string(frameBitString_->position) + ", \"" +
         frameBitString_->token + "\", is read as the number " + number +
         "; give --input-format bits to read a string of bits";
}

std::string RunInput::beginsWithTextWarning() const {
  return "qfmod: warning: " + file_.label + " begins with printable text, which --input-format " +
         std::string(inputFormatName(format_)) +
         " reads as raw bytes; give --input-format text for numbers or bits for 0 and 1 "
         "characters";
}

double RunInput::fraction() const {
  // Random input reports its own progress. For a file it is bytes used over the size at opening,
  // so 250 of 1000 gives 0.25; -1 means unknown, as for a pipe.
  if (random_ != nullptr) return random_->fraction();
  if (fileSize_ <= 0) return -1.0;
  double used = 0.0;
  if (raw_ != nullptr) {
    used = static_cast<double>(raw_->bytesUsed());
  } else {
    // No byte counter is kept for the text reader, so the stream's position stands for the bytes
    // used.
    const off_t position = ftello(file_.file.get());
    if (position < 0) return -1.0;
    used = static_cast<double>(position);
  }
  return used / static_cast<double>(fileSize_);
}

}  // namespace qfcli

namespace qfcli {

std::string RunInput::locationName() const {
  return randomCount_ ? "the random input" : file_.label;
}

std::string RunInput::describe() const {
  if (randomCount_) {
    // The count appears as it was typed, or as set by default, and the seed as the number that was
    // read from its text.
    return randomText_ + " random symbols, seed " + std::to_string(seed_);
  }
  return file_.label;
}

}  // namespace qfcli
