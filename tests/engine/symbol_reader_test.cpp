// Whole symbols from a stream cut anywhere: every whole symbol before the cut comes first,
// then one error that says where the input ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_formats.h"
#include "engine/sample_reader.h"
#include "engine/symbol_reader.h"
#include "support/memory_file.h"

namespace {

// Reads symbols until the end or the error; the symbols read, and the error's message.
std::pair<size_t, std::string> readAll(qfengine::SymbolReader& symbols, size_t doublesARead) {
  // The buffer's size sets how much one read may hand over, so the same input can be cut at
  // different places between reads.
  std::vector<double> buffer(doublesARead);
  size_t doubles = 0;
  try {
    // A read of 0 is the end of the input. The total lives outside the try block, so what earlier
    // reads gave is still returned when a later one throws.
    for (size_t got; (got = symbols.read(buffer)) > 0;) doubles += got;
  } catch (const qfengine::UsageError& error) {
    return {doubles, error.what()};
  }
  return {doubles, ""};
}

TEST(SymbolReader, GivesEveryWholeSymbolBeforeACutThenSaysWhereTheInputEnded) {
  // The length is spelled out because the sample starts with zero bytes, at which a plain C string
  // would end.
  const std::string cf32Sample("\0\0\x80\x3f\0\0\0\0", 8);
  std::string sevenAndAHalf;
  for (int i = 0; i < 7; ++i) sevenAndAHalf += cf32Sample;
  // Seven samples of 8 bytes and 5 bytes of an eighth make 61 bytes. With 3 samples a symbol, that
  // is two whole symbols, a spare sample and the cut one; the expected message names the cut
  // sample, not the unfinished symbol.
  sevenAndAHalf += cf32Sample.substr(0, 5);
  const struct {
    const char* name;
    const char* format;
    std::string bytes;
    size_t perSymbol;
    size_t doublesARead;
    size_t symbols;
    std::string message;
  } cases[] = {
      {"whole", "text", "1 0\n1 0\n1 0\n1 0\n", 2, 4, 2, ""},
      {"into a symbol", "text", "1 0\n1 0\n1 0\n", 2, 4, 1,
       "in: ends 1 samples into a symbol of 2, after 1 whole symbols"},
      {"into a symbol, within one read", "text", "1 0\n1 0\n1 0\n", 2, 40, 1,
       "in: ends 1 samples into a symbol of 2, after 1 whole symbols"},
      {"a bad line", "text", "1 0\n1 0\n1 0\nx\n", 1, 40, 3,
       "in: line 4 \"x\" is not a sample \"re im\", after 3 whole samples"},
      {"into a sample", "cf32", sevenAndAHalf, 3, 12, 2,
       "in: ends part-way through a sample (5 of its 8 bytes), after 7 whole samples"},
      {"into a sample, one sample a read", "cf32", sevenAndAHalf, 1, 2, 7,
       "in: ends part-way through a sample (5 of its 8 bytes), after 7 whole samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qftest::MemoryFile in;
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), in.file);
    // The bytes are read back through the same stream, which stands at their end after the write.
    std::rewind(in.file);
    qfengine::StreamSampleReader samples(in.file, *qfengine::findSampleFormat(c.format), "in");
    qfengine::SymbolReader symbols(samples, c.perSymbol, "in");
    const auto [doubles, message] = readAll(symbols, c.doublesARead);
    // A sample is two doubles, so 2 symbols of 3 samples are 12 doubles.
    EXPECT_EQ(doubles, c.symbols * 2 * c.perSymbol);
    EXPECT_EQ(symbols.symbolsRead(), c.symbols);
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
