// qfmod modulate --packet-bytes and qfmod receive: payloads through packets and back, from a
// recording (its annotations written and read back) and from raw samples that start
// anywhere, with noise; a JSON line a packet; and what either refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recording/sigmf_reader.h"
#include "tests/cli/qfmod_runner.h"

namespace {

using nlohmann::json;
using qftest::readFile;
using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

// The transmitter and the raw receiver must be given the same model, so both take it from here. A
// raw file carries no metadata to state it, whereas runs on a recording leave it out.
const std::vector<std::string> QPSK = {
    "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4", "--pulse", "rrc"};

// The seed fixes the bytes, so a payload is the same on every run and a failure can be repeated.
// Each draw keeps only its low eight bits, which lets every byte value occur, zero included; a
// count of 0 gives an empty string.
std::string randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Puts the subcommand first, then the QPSK model with its rrc pulse, then the test's own options.
// An empty list still gives a complete model, which the refusal test relies on.
std::vector<std::string> modulate(const std::vector<std::string>& more) {
  return withArgs(withArgs({"modulate"}, QPSK), more);
}

TEST(QfmodReceive, ARecordingOfPacketsIsAnnotatedAndItsPayloadsComeBack) {
  const std::string data = qftest::writeTempFile("payload.bin", randomBytes(1000, 1));
  const std::string base = tempPath("packets");
  const auto sent = runQfmod(
      modulate({"--input-format", "packed", "--input", data, "--packet-bytes", "300", "--gap",
                "500", "--sample-rate", "1e6", "--output", base + ".sigmf-data"}));
  ASSERT_EQ(sent.status, 0) << sent.err;
  const json sentMeta = json::parse(readFile(base + ".sigmf-meta"));
  const json& annotations = sentMeta["annotations"];
  ASSERT_EQ(annotations.size(), 4u);  // 300, 300, 300 and 100 bytes
  // Runs ahead as the start expected of the next packet: each annotation's own length plus the
  // 500-sample gap. It ends one gap too far, since no gap follows the last packet, which is why
  // 500 comes off again in the size check, at 8 bytes a sample.
  uint64_t next = 0;
  for (size_t i = 0; i < annotations.size(); ++i) {
    EXPECT_EQ(annotations[i]["core:sample_start"], next);
    EXPECT_EQ(annotations[i]["core:label"], "packet " + std::to_string(i));
    next += annotations[i]["core:sample_count"].get<uint64_t>() + 500;
  }
  // The data holds the packets and the gaps between them, nothing after the last.
  EXPECT_EQ(readFile(base + ".sigmf-data").size(), (next - 500) * 8);

  const std::string report = tempPath("packets.jsonl");
  const auto received =
      runQfmod({"receive", base + ".sigmf-data", "--report", report, "--annotate"});
  ASSERT_EQ(received.status, 0) << received.err;
  // The payloads come out joined in stream order with nothing between them, so 300 + 300 + 300 +
  // 100 bytes must equal the input file exactly.
  EXPECT_EQ(received.out, readFile(data));
  const std::vector<std::string> lines = qftest::splitLines(readFile(report));
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < lines.size(); ++i) {
    const json line = json::parse(lines[i]);
    EXPECT_EQ(line["sequence"], i);
    EXPECT_TRUE(line["crc_ok"].get<bool>());
    // Two samples either way is half a symbol at 4 samples a symbol, so a packet reported one
    // symbol off fails. No channel was applied, which is why the carrier offset must be near zero
    // and the signal-to-noise ratio high.
    EXPECT_NEAR(line["start"].get<double>(), annotations[i]["core:sample_start"].get<double>(),
                2.0);
    EXPECT_NEAR(line["carrier_offset_hz"].get<double>(), 0.0, 1.0);
    EXPECT_GT(line["snr_db"].get<double>(), 30.0);
  }
  // The sent annotations stay; the found ones join them, with their band; a second run
  // replaces its own.
  for (int run = 0; run < 2; ++run) {
    // The first pass looks at the metadata left by the run above, the second at what the rerun
    // below left. Reading the file afresh each time matters, because the rerun rewrites it.
    const json meta = json::parse(readFile(base + ".sigmf-meta"));
    // Four annotations from modulate and four from receive. If the rerun added to its earlier
    // entries instead of replacing them, the second pass would count 12.
    ASSERT_EQ(meta["annotations"].size(), 8u);
    size_t found = 0;
    for (const json& entry : meta["annotations"]) {
      // Only the entries receive added carry a generator field, so it tells them from those
      // modulate wrote, which have no band to check here.
      if (!entry.contains("core:generator")) continue;
      ++found;
      // QPSK at 4 samples a symbol and 1e6 samples a second, rolloff 0.35.
      EXPECT_NEAR(entry["core:freq_upper_edge"].get<double>(), 168750.0, 50.0);
      EXPECT_NEAR(entry["core:freq_lower_edge"].get<double>(), -168750.0, 50.0);
    }
    EXPECT_EQ(found, 4u);
    const auto again =
        runQfmod({"receive", base + ".sigmf-data", "--annotate", "--output", "/dev/null"});
    ASSERT_EQ(again.status, 0) << again.err;
  }
  // Either file of the input recording is refused as an output, and both stay whole.
  const std::string metaBytes = readFile(base + ".sigmf-meta");
  const auto overMeta =
      runQfmod({"receive", base + ".sigmf-data", "--output", base + ".sigmf-meta"});
  EXPECT_EQ(overMeta.status, 1);
  EXPECT_EQ(overMeta.err, "qfmod: Cannot write output file " + base +
                              ".sigmf-meta: it is the same file as the input's metadata file " +
                              base + ".sigmf-meta\n");
  // The bytes are compared as well as the message, because a refusal that came after the output
  // was opened for writing would already have emptied the metadata.
  EXPECT_EQ(readFile(base + ".sigmf-meta"), metaBytes);
}

TEST(QfmodReceive, RawNoisySamplesThatStartMidPacketGiveTheWholePacketsAfter) {
  const std::string data = qftest::writeTempFile("payload2.bin", randomBytes(600, 2));
  const std::string raw = tempPath("packets.cf32");
  const auto sent =
      runQfmod(modulate({"--input-format", "packed", "--input", data, "--packet-bytes", "200",
                         "--gap", "300", "--format", "cf32", "--output", raw}));
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string noisy = tempPath("noisy.cf32");
  // The noise's level from the model's N and power (channel takes no pulse).
  const auto channel =
      runQfmod({"channel", raw, "--input-format", "cf32", "--esn0", "14", "--output", noisy,
                "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "4"});
  ASSERT_EQ(channel.status, 0) << channel.err;
  // From inside the first packet's preamble: its payload is lost, the others come back.
  const std::string whole = readFile(noisy);
  const std::string cut = qftest::writeTempFile("cut.cf32", whole.substr(8 * 200));
  const auto received =
      runQfmod(withArgs({"receive", cut, "--input-format", "cf32", "--packet-bytes", "200"}, QPSK));
  ASSERT_EQ(received.status, 0) << received.err;
  // The 600 bytes went out as three packets of 200. With the first one lost, the output starts at
  // byte 200 of the input, and the summary counts 2 packets with no failed header for the
  // fragment.
  EXPECT_EQ(received.out, readFile(data).substr(200));
  EXPECT_EQ(received.err, "qfmod: receive: 2 packets (0 failed their CRC), 0 headers failed\n");
  // Cut part-way through a sample: every packet before the cut comes back, and the run says
  // where the input ended.
  const std::string torn = qftest::writeTempFile("torn.cf32", whole + "abc");
  const std::string payloads = tempPath("torn.bin");
  const auto tornRun = runQfmod(withArgs(
      {"receive", torn, "--input-format", "cf32", "--packet-bytes", "200", "--output", payloads},
      QPSK));
  // The status reports the broken input even though all three payloads were decoded, so a caller
  // can't take status 1 to mean that nothing was written.
  EXPECT_EQ(tornRun.status, 1);
  EXPECT_EQ(readFile(payloads), readFile(data));
  EXPECT_EQ(tornRun.err,
            "qfmod: receive: 3 packets (0 failed their CRC), 0 headers failed\nqfmod: " + torn +
                ": ends part-way through a sample (3 of its 8 bytes), after 13191 "
                "whole samples\n");
}

// A recording of packets states their frame, so that it comes back with no option, through
// the channel too, and an option beside it must say the same.
TEST(QfmodReceive, ARecordingBringsItsPacketFrame) {
  const std::string data = qftest::writeTempFile("framed.bin", randomBytes(500, 3));
  const std::string base = tempPath("framed");
  const auto sent =
      runQfmod(modulate({"--input-format", "packed", "--input", data, "--packet-bytes", "100",
                         "--preamble", "200", "--pilots", "8", "--output", base + ".sigmf-data"}));
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string noisy = tempPath("framed-noisy");
  // The channel writes a new recording, and it must carry the packet frame over into the new
  // metadata: the noisy copy is received below with no option to describe it.
  ASSERT_EQ(
      runQfmod({"channel", base + ".sigmf-data", "--esn0", "30", "--output", noisy + ".sigmf-data"})
          .status,
      0);
  for (const std::string& input : {base, noisy}) {
    SCOPED_TRACE(input);
    // Nothing but the path is given. The model, the 100-byte packets, the 200-symbol preamble and
    // the pilot spacing of 8 all have to come from the metadata.
    const auto received = runQfmod({"receive", input + ".sigmf-data"});
    ASSERT_EQ(received.status, 0) << received.err;
    EXPECT_EQ(received.out, readFile(data));
  }
  // An option that repeats what the recording states is accepted; only one that differs is an
  // error, as the next run shows with 128 against 200.
  EXPECT_EQ(
      runQfmod({"receive", base + ".sigmf-data", "--pilots", "8", "--output", "/dev/null"}).status,
      0);
  const auto refused = runQfmod({"receive", base + ".sigmf-data", "--preamble", "128"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "qfmod: --preamble 128: " + base +
                             ".sigmf-data states 200; a recording of packets brings its own "
                             "frame: give no option that contradicts it\n");
}

// Tens of thousands of packets annotate past the fixed metadata limit; what modulate wrote is
// read back whole.
TEST(QfmodReceive, ARecordingOfManyPacketsIsReadBack) {
  const size_t packets = 40000;
  const std::string data = qftest::writeTempFile("many.bin", randomBytes(packets, 4));
  const std::string base = tempPath("many");
  // One-byte packets make one annotation for each input byte. Two samples a symbol, a short span,
  // 2-byte ci8 samples and the shortest preamble allowed keep the sample file small beside its
  // metadata. The model differs from QPSK's, so the arguments are built without the modulate
  // helper.
  const auto sent =
      runQfmod(withArgs({"modulate", "--scheme", "psk", "--m-ary", "4", "--samples-per-symbol", "2",
                         "--pulse", "rrc", "--span", "6", "--format", "ci8", "--preamble", "64"},
                        {"--input-format", "packed", "--input", data, "--packet-bytes", "1",
                         "--output", base + ".sigmf-data"}));
  ASSERT_EQ(sent.status, 0) << sent.err;
  const qfrecording::Recording recording = qfrecording::readRecording(base + ".sigmf-meta");
  // This guards the test's own premise: if the metadata fitted within the fixed limit, reading it
  // back would prove nothing about going past it.
  EXPECT_GT(recording.metadataText.size(), qfrecording::MAX_METADATA_BYTES);
  EXPECT_EQ(json::parse(recording.metadataText)["annotations"].size(), packets);
}

TEST(QfmodReceive, PacketOptionsThatCannotWorkAreRefused) {
  const std::string data = qftest::writeTempFile("small.bin", "abc");
  // Each case must fail for its own option alone. Eight random QPSK symbols are 16 bits, two whole
  // bytes, so the other cases pass the whole-byte rule; three symbols give 6 bits and break it.
  const qftest::Refusal modulateRefusals[] = {
      {{"--gap", "10", "--random", "8"},
       "qfmod: --gap: separates packets; give --packet-bytes N\n"},
      {{"--pilots", "8", "--random", "8"},
       "qfmod: --pilots: describes packets; give --packet-bytes N\n"},
      {{"--packet-bytes", "0", "--random", "8"},
       "qfmod: --packet-bytes: give 1 to 65535 bytes, not 0\n"},
      {{"--packet-bytes", "10", "--pilots", "2", "--random", "8"},
       "qfmod: --pilots: pilot spacing must be 0 (no pilots) or at least 4 symbols, not 2\n"},
      {{"--packet-bytes", "10", "--preamble", "20", "--random", "8"},
       "qfmod: --preamble: preamble symbols must be 64 to 1023, not 20\n"},
      {{"--packet-bytes", "10", "--random", "3"},
       "qfmod: --random 3: 6 input values (2 a symbol) are not a whole number of frames of 8\n"},
      {{"--packet-bytes", "10", "--flush", "--random", "8"},
       "qfmod: --flush: every packet ends with its pulses' tails already\n"},
      {{"--packet-bytes", "10", "--no-flush", "--random", "8"},
       "qfmod: --no-flush: every packet ends with its pulses' tails, which its last symbols "
       "need\n"},
  };
  qftest::expectRefused(modulate({}), modulateRefusals);
  // The base command for this case names no pulse, unlike the modulate helper, so the default
  // rectangular one is what gets refused.
  const qftest::Refusal rectangular[] = {
      {{"--packet-bytes", "10", "--input-format", "packed", "--input", data},
       "qfmod: --packet-bytes: needs a shaped pulse (--pulse rrc, rc or gaussian): the receiver "
       "finds packets and symbols by the pulse's matched filter\n"},
  };
  qftest::expectRefused({"modulate", "--scheme", "psk", "--m-ary", "4"}, rectangular);
  // These run on raw samples. There is no metadata to annotate, and with payloads going to
  // standard output by default, a report sent there too would mix JSON lines into them.
  const qftest::Refusal receiveRefusals[] = {
      {{"--annotate"},
       "qfmod: --annotate: writes into a SigMF recording's metadata; give one as the input\n"},
      {{"--threshold", "1.5"}, "qfmod: --threshold: give a number between 0 and 1, not 1.5\n"},
      {{"--report", "-"},
       "qfmod: --report -: the payloads go to standard output; give --output FILE\n"},
  };
  qftest::expectRefused(withArgs({"receive", data, "--input-format", "cf32"}, QPSK),
                        receiveRefusals);
}

}  // namespace
