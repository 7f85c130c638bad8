// qfmod modulate's SigMF recordings: the metadata read back field by field, the data holding
// exactly the samples of the same run without a recording, and what cannot be recorded.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/qfmod_runner.h"

namespace {

using nlohmann::json;
using qftest::readFile;
using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

// Runs the qfmod command as a child process and judges it by exit status, stderr text and the
// files left behind. The modulate tests start from the argument list below, add options, then
// parse the metadata file and compare the data file by content or by size. Later tests feed
// recordings to demodulate and channel, some made by modulate and some written by hand with core:
// keys only. Temporary paths are the only link between the runs of a test, so a run's status is
// asserted before its files are read.
const std::vector<std::string> QPSK = {
    "modulate", "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol",
    "2",        "--random", "16",  "--seed",  "3"};

// Parses the whole file strictly: json::parse throws on malformed or cut-off text, which ends the
// calling test as a failure.
json readMeta(const std::string& path) {
  return json::parse(readFile(path));
}

TEST(QfmodSigmf, ARecordingReadsBackWithEveryFieldAndExactlyTheSamples) {
  const std::string base = tempPath("qpsk");
  // The ending .sigmf-data alone asks for a recording here; no --sigmf is given.
  auto recorded =
      runQfmod(withArgs(QPSK, {"--sample-time", "1e-6", "--output", base + ".sigmf-data"}));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.err, "");
  // The fixed seed in QPSK makes both runs draw the same symbols, so the two outputs can be
  // compared byte for byte.
  auto plain = runQfmod(withArgs(QPSK, {"--format", "cf32", "--output", "-"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Without a format named, a recording holds complex64: 16 symbols, 32 samples.
  EXPECT_EQ(readFile(base + ".sigmf-data"), plain.out);
  EXPECT_EQ(plain.out.size(), 32u * 8u);

  const json meta = readMeta(base + ".sigmf-meta");
  ASSERT_TRUE(meta.is_object());
  const json& global = meta.at("global");
  EXPECT_EQ(global.at("core:datatype"), "cf32_le");
  EXPECT_EQ(global.at("core:version"), "1.2.0");
  // QF_VERSION must be a string literal macro, since it is joined to the text by literal
  // concatenation.
  EXPECT_EQ(global.at("core:recorder"), "qfmod " QF_VERSION);
  EXPECT_EQ(global.at("core:description"),
            "4-PSK, bit input with Gray labels of 2 bits; phase offset 0 rad, 2 samples per "
            "symbol, frame-based");
  // One symbol a frame, 2 samples a frame, a frame every microsecond.
  EXPECT_DOUBLE_EQ(global.at("core:sample_rate").get<double>(), 2e6);
  EXPECT_EQ(global.at("core:extensions"),
            json::parse(R"([{"name": "quarnelflux", "version": "1.0.0", "optional": true}])"));
  EXPECT_EQ(meta.at("captures"), json::parse(R"([{"core:sample_start": 0}])"));
  EXPECT_EQ(meta.at("annotations"), json::array());

  // nlohmann compares integers and floating-point numbers by value, so 2 also matches 2.0. The
  // match is exact, though: the constellation's zeros must be written as 0, and a rounding residue
  // such as 6e-17 from a cosine would fail.
  const json expected = json::parse(R"({
    "quarnelflux:scheme": "psk", "quarnelflux:m_ary": 4, "quarnelflux:input_type": "bit",
    "quarnelflux:ordering": "gray", "quarnelflux:power_type": "average",
    "quarnelflux:min_distance": 2, "quarnelflux:avg_power": 1, "quarnelflux:peak_power": 1,
    "quarnelflux:phase_offset": 0, "quarnelflux:samples_per_symbol": 2,
    "quarnelflux:const_real": [1, 0, -1, 0], "quarnelflux:const_imag": [0, 1, 0, -1],
    "quarnelflux:frame": "frame-based", "quarnelflux:input_dims": null,
    "quarnelflux:output_dims": null, "quarnelflux:sample_time": 1e-6, "quarnelflux:offset": 0})");
  // Goes through the expected keys only, so extra keys in the recording pass here; the loop after
  // it limits them to the two namespaces.
  for (const auto& [key, value] : expected.items()) {
    ASSERT_TRUE(global.contains(key)) << key;
    EXPECT_EQ(global.at(key), value) << key;
  }
  // Every key outside core: is in the namespace the extensions declare.
  for (const auto& [key, value] : global.items()) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_TRUE(key.rfind("core:", 0) == 0 || key.rfind("quarnelflux:", 0) == 0) << key;
  }
}

TEST(QfmodSigmf, TheDatatypeFollowsTheFormat) {
  struct Case {
    std::string format;
    std::string datatype;
    size_t bytesPerSample;
  };
  // A complex sample has two parts, so cf32 takes 2 x 4 = 8 bytes. The name sc8 is recorded as
  // ci8, with no _le ending because single bytes have no order.
  const Case cases[] = {
      {"cf32", "cf32_le", 8}, {"cf64", "cf64_le", 16}, {"ci16", "ci16_le", 4}, {"sc8", "ci8", 2}};
  for (const Case& c : cases) {
    // --sigmf with a name of its own: the two endings are added.
    const std::string base = tempPath("format-" + c.format);
    auto result = runQfmod(withArgs(QPSK, {"--sigmf", "--format", c.format, "--output", base}));
    ASSERT_EQ(result.status, 0) << c.format << ": " << result.err;
    // The bare name is only a stem: no file may appear under it.
    EXPECT_FALSE(std::filesystem::exists(base)) << c.format;
    EXPECT_EQ(readFile(base + ".sigmf-data").size(), 32 * c.bytesPerSample) << c.format;
    // Held by value, because the document readMeta returns is a temporary that is gone at the end
    // of this statement; a reference into it would dangle.
    const json global = readMeta(base + ".sigmf-meta").at("global");
    EXPECT_EQ(global.at("core:datatype"), c.datatype) << c.format;
    // QPSK gives no sample time, so there is no rate to state and the key is left out rather than
    // filled with a default.
    EXPECT_FALSE(global.contains("core:sample_rate")) << c.format;
    // Named by the metadata file, the data goes beside it all the same.
    auto byMeta = runQfmod(
        withArgs(QPSK, {"--sigmf", "--format", c.format, "--output", base + ".sigmf-meta"}));
    // This run writes over the pair from the run before it, so a failure must stop the test here
    // or the old files would satisfy the checks that follow.
    ASSERT_EQ(byMeta.status, 0) << c.format << ": " << byMeta.err;
    EXPECT_EQ(readMeta(base + ".sigmf-meta").at("global").at("core:datatype"), c.datatype);
    EXPECT_EQ(readFile(base + ".sigmf-data").size(), 32 * c.bytesPerSample) << c.format;
    // The integer formats state the scale their samples carry: QPSK's peak of 1 at full scale.
    if (c.bytesPerSample <= 4) {
      EXPECT_EQ(global.at("quarnelflux:scale"), c.bytesPerSample == 4 ? 32767 : 127) << c.format;
    } else {
      EXPECT_FALSE(global.contains("quarnelflux:scale")) << c.format;
    }
  }
}

TEST(QfmodSigmf, TheSampleRateIsOutputSamplesPerSecondWhenASampleTimeIsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    double rate;
  };
  // The rate is the samples in one period divided by that period: 2 x 4 / 1e-3 = 8000 for the
  // two-symbol frame, 4 / 1e-3 = 4000 for one symbol, 4 / 0.5 = 8 from the output's time, and 2 x
  // 4 / 1 = 8 for OQPSK.
  const Case cases[] = {
      {"frame-based, the sample time of a frame of 2 symbols of 4 samples",
       {"--input-dims", "8", "--sample-time", "1e-3"},
       8000.0},
      {"sample-based, a symbol's time over N", {"--sample-based", "--sample-time", "1e-3"}, 4000.0},
      {"the output's sample time, of a frame of one symbol", {"--output-sample-time", "0.5"}, 8.0},
      {"OQPSK writes 2N samples a symbol",
       {"--scheme", "oqpsk", "--sample-based", "--sample-time", "1"},
       8.0},
  };
  for (const Case& c : cases) {
    // The cases share one name and overwrite each other's recording, which is why the status is
    // asserted before the metadata is read.
    const std::string base = tempPath("rate");
    std::vector<std::string> args = {"modulate", "--samples-per-symbol", "4", "--random", "8",
                                     "--output", base + ".sigmf-data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = runQfmod(args);
    ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
    const json global = readMeta(base + ".sigmf-meta").at("global");
    ASSERT_TRUE(global.contains("core:sample_rate")) << c.name;
    EXPECT_DOUBLE_EQ(global.at("core:sample_rate").get<double>(), c.rate) << c.name;
  }
}

TEST(QfmodSigmf, TextOrStandardOutputCannotBeRecorded) {
  const std::string base = tempPath("refused");
  const std::string binary =
      "qfmod: --sigmf: a SigMF recording holds binary samples; give --format cf32, cf64, ci16 "
      "or ci8\n";
  const std::string files =
      "qfmod: --sigmf: a SigMF recording is two files; give --output "
      "NAME.sigmf-data\n";
  // Covers both ways to ask for a recording, the --sigmf flag and the .sigmf-data ending, and both
  // ways to end up on standard output, no --output and "-".
  const qftest::Refusal cases[] = {
      {{"--sigmf", "--format", "text", "--output", base}, binary},
      {{"--format", "text", "--output", base + ".sigmf-data"}, binary},
      {{"--sigmf"}, files},
      {{"--sigmf", "--output", "-"}, files},
  };
  qftest::expectRefused(QPSK, cases, "", qftest::RefusedOutput::none);
  EXPECT_FALSE(std::filesystem::exists(base + ".sigmf-data"));
  EXPECT_FALSE(std::filesystem::exists(base + ".sigmf-meta"));

  // A run the block refuses before it starts leaves an old recording as it was.
  const std::string old = tempPath("old");
  // Relies on writeTempFile placing its file where tempPath points for the same name; otherwise
  // the run below would not meet these old files.
  qftest::writeTempFile("old.sigmf-data", "old samples");
  qftest::writeTempFile("old.sigmf-meta", "old metadata");
  auto refusedModel =
      runQfmod({"modulate", "--m-ary", "3", "--random", "4", "--output", old + ".sigmf-data"});
  // Status 2 marks a refusal by the block itself, while the command's own checks in these tests
  // end with 1.
  EXPECT_EQ(refusedModel.status, 2);
  EXPECT_EQ(readFile(old + ".sigmf-data"), "old samples");
  EXPECT_EQ(readFile(old + ".sigmf-meta"), "old metadata");

  // The metadata file is an output too: it may not be the input.
  const std::string input = qftest::writeTempFile("bits.sigmf-meta", "0 1 1 0");
  const std::string data = tempPath("bits.sigmf-data");
  auto overInput = runQfmod({"modulate", "--input", input, "--output", data});
  EXPECT_EQ(overInput.status, 1);
  EXPECT_EQ(overInput.err, "qfmod: Cannot write metadata file " + input +
                               ": it is the same file as input file " + input + "\n");
  EXPECT_EQ(readFile(input), "0 1 1 0");
  // The data file must not exist either: the clash has to be found before the first of the two
  // outputs is created.
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST(QfmodSigmf, WhatJsonHasNoNumberForIsAStringOrRefused) {
  // PSK leaves the three powers unused, so the block takes them whatever they hold.
  const std::string base = tempPath("non-finite");
  auto recorded =
      runQfmod(withArgs(QPSK, {"--peak-power", "inf", "--min-distance", "-inf", "--avg-power",
                               "nan", "--output", base + ".sigmf-data"}));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const json global = readMeta(base + ".sigmf-meta").at("global");
  EXPECT_EQ(global.at("quarnelflux:peak_power"), "Infinity");
  EXPECT_EQ(global.at("quarnelflux:min_distance"), "-Infinity");
  EXPECT_EQ(global.at("quarnelflux:avg_power"), "NaN");

  // A frame every 1e-310 s: more samples a second than any double holds.
  const std::pair<std::string, std::string> shortTimes[] = {{"--sample-time", "1e-310"},
                                                            {"--output-sample-time", "1e-310"}};
  // A frame holds 2 samples, so the rate would be 2 / 1e-310 = 2e310, above the largest double of
  // about 1.8e308. The time itself is still a nonzero subnormal double, so it is the quotient that
  // fails, not the option's value.
  for (const auto& [option, value] : shortTimes) {
    const std::string fast = tempPath("fast");
    auto refused = runQfmod(withArgs(QPSK, {option, value, "--output", fast + ".sigmf-data"}));
    EXPECT_EQ(refused.status, 1) << option;
    EXPECT_EQ(refused.err,
              "qfmod: " + option +
                  ": \"1e-310\" is too short for a SigMF "
                  "recording: its sample rate, in samples a second, would be infinite\n");
    EXPECT_FALSE(std::filesystem::exists(fast + ".sigmf-data")) << option;
    EXPECT_FALSE(std::filesystem::exists(fast + ".sigmf-meta")) << option;
  }
}

// Counts the opens of one file while it lives, by the kernel's own notices. The closes are
// watched too, because the kernel merges an open into the one before it when nothing came
// between them.
class OpenCounter {
 public:
  // Nonblocking, so that opens() can empty the queue and return instead of waiting for another
  // event; close-on-exec, so that the qfmod started meanwhile does not inherit the descriptor.
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The file must already exist. If the watch cannot be set, watch_ is -1 and watching() reports
    // it.
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  // The object owns its descriptor, and a copy would close it a second time.
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // To be checked before trusting a count, because opens() also returns 0 when nothing is being
  // watched.
  bool watching() const { return watch_ >= 0; }
  // Drains the events queued so far into a running total, so a later call returns the count since
  // construction, not since the last call.
  int opens() {
    // The events are read in place through a pointer cast, so the buffer needs the alignment of
    // the structure.
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t got = read(fd_, events, sizeof events);
      // An empty queue gives -1 here, the normal way out; a read error ends the loop in the same
      // way.
      if (got <= 0) return opens_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if ((event->mask & IN_OPEN) != 0) ++opens_;
        // Records vary in length: a fixed header, then len bytes of name. Stepping by the header's
        // size alone would misread the next record whenever a name is present.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int watch_ = -1;
  int opens_ = 0;
};

TEST(QfmodSigmf, DemodulateAndChannelOpenTheMetadataOnce) {
  // Shaped and with an integer format: the models and the scale that each read the
  // parameters.
  const std::string base = tempPath("once");
  auto recorded = runQfmod({"modulate", "--scheme", "qam", "--samples-per-symbol", "4", "--pulse",
                            "rrc", "--format", "ci16", "--random", "64", "--seed", "5", "--output",
                            base + ".sigmf-data"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // The pair is named once by its data file and once by its metadata file, since either name leads
  // to the metadata.
  const std::vector<std::vector<std::string>> runs = {
      {"demodulate", base + ".sigmf-data"},
      {"demodulate", base + ".sigmf-meta", "--format", "bits"},
      {"channel", base + ".sigmf-data", "--esn0", "20", "--output", tempPath("noisy.ci16")},
  };
  for (const auto& args : runs) {
    // Made afresh for each run and only after the recording was written, so modulate's own opens
    // are not counted. The test must not read the metadata itself before opens() is called, as
    // that would count too.
    OpenCounter counter(base + ".sigmf-meta");
    ASSERT_TRUE(counter.watching());
    auto run = runQfmod(args);
    ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(counter.opens(), 1) << args[0] << " " << args[1];
  }
}

}  // namespace

namespace {

// Each part of interleaved binary samples with its bytes in the other order.
std::string swappedParts(const std::string& data, size_t partBytes) {
  std::string swapped = data;
  // With 2-byte parts, 01 02 03 04 becomes 02 01 04 03: the parts keep their places and only their
  // bytes turn round. An incomplete part at the end stays as it is. partBytes must not be 0, or
  // the loop would not advance.
  for (size_t at = 0; at + partBytes <= swapped.size(); at += partBytes) {
    std::reverse(swapped.begin() + static_cast<std::ptrdiff_t>(at),
                 swapped.begin() + static_cast<std::ptrdiff_t>(at + partBytes));
  }
  return swapped;
}

}  // namespace

TEST(QfmodSigmf, ARecordingOfAnotherToolDemodulatesWithTheModelOptions) {
  // 16-QAM at 4 samples a symbol, as another tool would record it: core: keys only, a rate,
  // samples before the first capture that belong to no capture.
  const std::vector<std::string> model = {"--scheme", "qam", "--m-ary", "16"};
  // Four lines of four bits, one 16-QAM symbol a line, in the layout demodulate prints, so its
  // output can be compared with this file directly.
  const std::string bits =
      qftest::writeTempFile("foreign.txt", "1 0 1 1\n0 0 1 0\n1 1 1 0\n0 1 0 1\n");
  struct Case {
    const char* datatype;
    const char* format;
    size_t partBytes;
    bool swap;
  };
  const Case cases[] = {
      {"cf32_le", "cf32", 4, false}, {"cf32_be", "cf32", 4, true}, {"cf64_be", "cf64", 8, true},
      {"ci16_le", "ci16", 2, false}, {"ci16_be", "ci16", 2, true}, {"ci8", "ci8", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.datatype);
    // The hand-written metadata states no scale, so integer samples get the same --scale when sent
    // and when read back.
    const std::vector<std::string> scale = std::string(c.format).starts_with("ci")
                                               ? std::vector<std::string>{"--scale", "100"}
                                               : std::vector<std::string>{};
    const std::vector<std::string> sent = withArgs(
        withArgs(withArgs({"modulate", "--input", bits, "--samples-per-symbol", "4"}, model),
                 scale),
        {"--format", c.format, "--output", "-"});
    const auto samples = runQfmod(sent);
    ASSERT_EQ(samples.status, 0) << samples.err;
    const size_t sampleBytes = 2 * c.partBytes;
    // Three samples are less than one symbol of 4, so a reader that ignored the capture's start
    // would also be off in symbol timing. For cf32 this is 3 x 8 = 24 bytes.
    const std::string skipped(3 * sampleBytes, '\x55');
    const std::string base = tempPath(std::string("foreign_") + c.datatype);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before demodulate opens it.
    std::ofstream(base + ".sigmf-data", std::ios::binary)
        << skipped << (c.swap ? swappedParts(samples.out, c.partBytes) : samples.out);
    // The extra braces around the capture make a list holding one object. The empty list is
    // spelled json::array() because bare braces would give null.
    const json meta = {
        {"global",
         {{"core:datatype", c.datatype}, {"core:version", "1.2.0"}, {"core:sample_rate", 48000}}},
        {"captures", {{{"core:sample_start", 3}, {"core:frequency", 433.92e6}}}},
        {"annotations", json::array()}};
    std::ofstream(base + ".sigmf-meta") << meta.dump(2);
    // N given, or taken from the recording's rate and the symbol rate.
    for (const std::vector<std::string>& rate :
         {std::vector<std::string>{"--samples-per-symbol", "4"},
          std::vector<std::string>{"--symbol-rate", "12000"}}) {
      // With --symbol-rate, N comes out as 48000 / 12000 = 4, the same as when it is given.
      const auto back = runQfmod(
          withArgs(withArgs(withArgs({"demodulate", base + ".sigmf-data"}, model), rate), scale));
      ASSERT_EQ(back.status, 0) << back.err;
      EXPECT_EQ(back.out, readFile(bits));
    }
  }
  // Reuses the file the first case above left behind, so the name must keep matching the one built
  // from its datatype.
  const std::string recording = tempPath("foreign_cf32_le.sigmf-data");
  // 48000 / 7000 = 6.857142857 is not whole, so no N fits. The last two entries name no scheme,
  // yet the expected message is about the rate: a conflict with the recording's rate is reported
  // ahead of the missing model.
  const std::pair<std::vector<std::string>, std::string> refusals[] = {
      {{},
       recording +
           ": states no model (no quarnelflux: fields, as a recording of another tool): give "
           "the model options it was sent with, such as --scheme, --m-ary, "
           "--samples-per-symbol or --symbol-rate, and --pulse"},
      {{"--symbol-rate", "7000"},
       "--symbol-rate 7000: " + recording +
           "'s 48000 samples a second make no whole number of "
           "samples a symbol (6.857142857)"},
      {{"--sample-rate", "44100"},
       "--sample-rate 44100: " + recording + " states 48000 (core:sample_rate)"},
  };
  for (const auto& [options, message] : refusals) {
    const auto refused = runQfmod(withArgs({"demodulate", recording}, options));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qfmod: " + message + "\n");
  }
}
