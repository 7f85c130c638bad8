// qfmod modulate's input and output formats: the same samples whatever holds the input,
// cf32 as complex64 files are read, and the ways a byte input can be wrong.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::runQfmod;
using qftest::writeTempFile;

// Packs bits with the first one in the top bit of the first byte. The size rounds up, so a last
// partial byte is filled with zero bits: 24 bits give 3 bytes, 9 bits would give 2.
std::string packBits(const std::vector<int>& bits) {
  std::string bytes((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    // Bit 9, for example, falls in byte 1 under the mask 0x80 >> 1 = 0x40. Zero bits need no work
    // because the string starts out all zero.
    if (bits[i] != 0) bytes[i / 8] = static_cast<char>(bytes[i / 8] | (0x80 >> (i % 8)));
  }
  return bytes;
}

// Writes each value's 64-bit pattern lowest byte first by shifting, so the file is little-endian
// on any host. Copying the pattern also keeps a NaN intact. The value 1.0 becomes six zero bytes,
// then f0 and 3f.
std::string float64Bytes(const std::vector<double>& values) {
  std::string bytes;
  for (double value : values) {
    const auto word = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
  }
  return bytes;
}

TEST(QfmodSampleFormats, EveryInputFormatGivesTheSameSamples) {
  // 8-PSK, three bits a symbol: 24 bits in frames of 6, so that symbols straddle bytes.
  const std::vector<int> bits = {0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0,
                                 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0};
  std::string text;
  std::vector<double> values;
  std::string bytes;
  for (int bit : bits) {
    text += std::to_string(bit) + " ";
    values.push_back(bit);
    // The u8 form holds the number 0 or 1 itself, not the character '0' or '1' that the text form
    // holds.
    bytes.push_back(static_cast<char>(bit));
  }
  // A frame of 6 bits is two 8-PSK symbols, so the 24 bits make four frames. In packed form the
  // third symbol takes bits 6 to 8 and so spans the first two bytes.
  const std::vector<std::string> model = {"--scheme", "psk", "--m-ary", "8", "--input-dims", "6"};
  auto run = [&](const std::string& format, const std::string& name, const std::string& data) {
    std::vector<std::string> args = {"modulate", "--input-format", format, "--input",
                                     writeTempFile(name, data)};
    args.insert(args.end(), model.begin(), model.end());
    return runQfmod(args);
  };
  auto fromText = run("text", "bits.txt", text);
  ASSERT_EQ(fromText.status, 0) << fromText.err;
  // 24 bits at 3 a symbol are 8 symbols, one output line each. Checking this first keeps the
  // comparisons below from passing on empty output.
  ASSERT_EQ(fromText.outLines().size(), 8u);
  const std::pair<std::string, std::string> others[] = {
      {"f64", float64Bytes(values)}, {"packed", packBits(bits)}, {"u8", bytes}};
  for (const auto& [format, data] : others) {
    auto result = run(format, "bits." + format, data);
    EXPECT_EQ(result.status, 0) << format << ": " << result.err;
    EXPECT_EQ(result.out, fromText.out) << format;
  }
}

// Byte inputs are read in blocks of 64 KiB: frames of 6 values straddle them. Every value
// of 0 to 255 read as u8 is the same index as read from float64.
TEST(QfmodSampleFormats, ByteInputsGiveTheSameSamplesAcrossTheirReadBlocks) {
  std::vector<double> values;
  std::string bytes;
  // These 72000 values cross a block edge in either format. A 65536-byte u8 block ends 4 values
  // into a frame (6 x 10922 = 65532), and a block of 8192 float64 values ends 2 into one (6 x 1365
  // = 8190).
  for (int i = 0; i < 6 * 12000; ++i) {
    // 37 is odd, so each run of 256 values holds every byte value once. Adding i / 256 shifts each
    // run by one from the run before it, so a value read from the wrong run shows up.
    const int value = (i * 37 + i / 256) % 256;
    values.push_back(value);
    bytes.push_back(static_cast<char>(value));
  }
  auto run = [](const std::string& format, const std::string& data) {
    const std::string path = (qftest::tempDir() / ("blocks." + format + ".cf64")).string();
    auto result =
        runQfmod({"modulate", "--scheme", "psk", "--m-ary", "256", "--input-type", "integer",
                  "--input-dims", "6", "--input-format", format, "--input",
                  writeTempFile("blocks." + format, data), "--format", "cf64", "--output", path});
    // The lambda returns a value, which GoogleTest's ASSERT macros don't allow, so a failed run is
    // recorded here and its output is still compared below.
    EXPECT_EQ(result.status, 0) << format << ": " << result.err;
    return qftest::readFile(path);
  };
  const std::string fromFloat64 = run("f64", float64Bytes(values));
  ASSERT_EQ(fromFloat64.size(), values.size() * 16);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both strings on failure, and each is
  // more than a megabyte: 72000 samples of 16 bytes.
  EXPECT_TRUE(run("u8", bytes) == fromFloat64);
}

TEST(QfmodSampleFormats, PackedBytesAreReadMostSignificantBitFirst) {
  // 0x1e = 00 01 11 10 as QPSK Gray labels: table indexes 0, 1, 2, 3.
  auto result = runQfmod({"modulate", "--scheme", "psk", "--m-ary", "4", "--input-format", "packed",
                          "--input", writeTempFile("qpsk.bin", "\x1e")});
  ASSERT_EQ(result.status, 0) << result.err;
  auto samples = qftest::parseSamples(result.out);
  ASSERT_EQ(samples.size(), 4u);
  // Labels 00, 01, 11 and 10 step round the circle by 90 degrees. Read from the lowest bit first,
  // the byte would give 01, 11, 10, 00 and so start at (0, 1), which this order catches.
  const std::pair<double, double> expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(samples[i].first, expected[i].first, 1e-12) << i;
    EXPECT_NEAR(samples[i].second, expected[i].second, 1e-12) << i;
  }
}

TEST(QfmodSampleFormats, Complex64FileHoldsTheTextSamplesAsFloat32) {
  const std::vector<std::string> model = {"modulate", "--samples-per-symbol", "4", "--random",
                                          "5000"};
  // Neither run names a seed, so comparing them relies on --random giving the same symbols each
  // time.
  auto text = runQfmod(model);
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string path = (qftest::tempDir() / "x.cf32").string();
  std::vector<std::string> binary = model;
  binary.insert(binary.end(), {"--format", "cf32", "--output", path});
  auto written = runQfmod(binary);
  ASSERT_EQ(written.status, 0) << written.err;

  const std::string bytes = qftest::readFile(path);
  ASSERT_EQ(bytes.size(), 5000u * 4 * 8);
  auto samples = qftest::parseSamples(text.out);
  ASSERT_EQ(samples.size(), 5000u * 4);
  for (size_t n = 0; n < samples.size(); ++n) {
    // complex64: float32 I then float32 Q, little-endian, as np.fromfile(f, np.complex64).
    uint32_t words[2];
    for (int part = 0; part < 2; ++part) {
      words[part] = 0;
      for (int b = 0; b < 4; ++b) {
        // The byte goes through unsigned char first: where char is signed, a byte of 0x80 or more
        // would otherwise widen with its upper bits set and spoil the bytes above it.
        words[part] |=
            static_cast<uint32_t>(static_cast<unsigned char>(bytes[8 * n + 4 * part + b]))
            << (8 * b);
      }
    }
    // Exact equality is meant. The text has to carry enough digits that narrowing it to float32
    // lands on the very value in the file.
    ASSERT_EQ(std::bit_cast<float>(words[0]), static_cast<float>(samples[n].first)) << n;
    ASSERT_EQ(std::bit_cast<float>(words[1]), static_cast<float>(samples[n].second)) << n;
  }
}

TEST(QfmodSampleFormats, ByteInputsThatCannotBeReadExitOne) {
  // Only the fault named in the message may be present. In the f64 case the 3 is a valid index and
  // a whole value, so just the three bytes after it are left to complain about.
  const qftest::Refusal cases[] = {
      {{"--input-format", "hex", "--input", writeTempFile("a.txt", "0 0 0 0")},
       "qfmod: --input-format: \"hex\" is not text, bits, f64, packed or u8\n"},
      {{"--input-type", "integer", "--input-format", "packed", "--input",
        writeTempFile("b.bin", "\x01")},
       "qfmod: --input-format packed: holds bits, so it needs --input-type bit\n"},
      // One byte is 8 bits: two 3-bit frames and 2 bits over.
      {{"--scheme", "psk", "--m-ary", "8", "--input-format", "packed", "--input",
        writeTempFile("c.bin", "\xff")},
       "qfmod: The input ends with a partial frame: 2 values left over, a frame holds 3.\n"},
      {{"--input-type", "integer", "--input-format", "f64", "--input",
        writeTempFile("d.f64", float64Bytes({3}) + "\x01\x02\x03")},
       "qfmod: The input " + (qftest::tempDir() / "d.f64").string() +
           " ends with 3 bytes that are not a whole float64 value.\n"},
      {{"--input-format", "u8", "--input", "/nonexistent/bits.u8"},
       "qfmod: Cannot read input file /nonexistent/bits.u8: No such file or directory\n"},
  };
  qftest::expectRefused({"modulate"}, cases);
}

TEST(QfmodSampleFormats, ValuesFromBytesReachTheBlockAsTheyAre) {
  // A byte value of 2 and a float64 NaN are no bits: the block says so, exit 2.
  const std::pair<std::string, std::string> inputs[] = {
      {"u8", std::string("\x00\x00\x00\x02", 4)},
      {"f64", float64Bytes({0, 0, 0, std::nan("")})},
  };
  // Each input holds four values, one whole frame of the default model, so it can't be refused as
  // a partial frame. It has to get through the reader unchanged and be rejected by the block with
  // status 2, where the reader's own refusals exit 1.
  for (const auto& [format, data] : inputs) {
    auto result = runQfmod(
        {"modulate", "--input-format", format, "--input", writeTempFile("bad." + format, data)});
    EXPECT_EQ(result.status, 2) << format;
    EXPECT_EQ(result.lastErrLine(), "Input must be binary.") << format;
  }
}

}  // namespace
