// qfmod channel's impairments: the samples are the channel library's for the settings the
// output recording states, the Hz options take the recording's rate, noise alone leaves the
// recording as it was, and each option's fault is named.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel/channel.h"
#include "channel/channel_settings.h"
#include "tests/cli/qfmod_runner.h"

namespace {

using qftest::readFile;
using qftest::runQfmod;
using qftest::tempPath;
using qftest::withArgs;

// Takes the bytes as the machine's own doubles, real part then imaginary, 16 bytes a sample. The
// division drops an incomplete last sample, so the copy stays within the string.
std::vector<std::complex<double>> cf64Samples(const std::string& bytes) {
  std::vector<std::complex<double>> samples(bytes.size() / sizeof(std::complex<double>));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::complex<double>));
  return samples;
}

// A missing "global" makes at() throw, which fails the test that asked for it.
nlohmann::json globalOf(const std::string& metaPath) {
  return nlohmann::json::parse(readFile(metaPath)).at("global");
}

// The tests share one noiseless recording and only read it; their outputs go to other names.
class QfmodChannelImpairments : public testing::Test {
 protected:
  // The rate of 1e6 settles what the options in Hz come to in the tests below, and cf64 stores the
  // doubles whole, so that samples can be compared exactly or nearly so.
  static void SetUpTestSuite() {
    const auto made =
        runQfmod({"modulate", "--scheme", "qam", "--m-ary", "16", "--samples-per-symbol", "4",
                  "--random", "3000", "--seed", "5", "--sample-rate", "1e6", "--format", "cf64",
                  "--output", tempPath("impair_in.sigmf-data")});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static std::string input() { return tempPath("impair_in.sigmf-data"); }
};

TEST_F(QfmodChannelImpairments, SamplesAreTheChannelsForTheSettingsRecorded) {
  const std::string out = tempPath("impair_out.sigmf-data");
  // The impairments act together here, so the order in which they are applied counts as well as
  // their settings.
  const auto run = runQfmod({"channel",        input(),
                             "--freq-offset",  "1000",
                             "--phase",        "0.3",
                             "--phase-noise",  "20",
                             "--clock-ppm",    "-40",
                             "--delay",        "1.25",
                             "--taps",         "0:1,2:0.3-0.2j,5:0.1j",
                             "--fading",       "rician",
                             "--doppler",      "300",
                             "--k-factor",     "4",
                             "--iq-imbalance", "0.5,2",
                             "--dc",           "0.01,-0.02",
                             "--esn0",         "18",
                             "--seed",         "9",
                             "--output",       out});
  ASSERT_EQ(run.status, 0) << run.err;

  const nlohmann::json global = globalOf(qftest::tempPath("impair_out.sigmf-meta"));
  const qfchannel::ChannelSettings settings =
      qfchannel::channelSettingsFromJson(global.at("quarnelflux:channel"));
  EXPECT_EQ(settings.seed, 9u);
  // The record holds frequencies per sample, not in Hz: at 1e6 samples a second, 1000 Hz becomes
  // 1e-3, the 20 Hz linewidth 2e-5 and the 300 Hz Doppler 3e-4. The comparison allows for the
  // rounding of that division.
  EXPECT_DOUBLE_EQ(settings.carrier.frequency, 1e-3);
  EXPECT_DOUBLE_EQ(settings.phaseNoise.linewidth, 2e-5);
  EXPECT_DOUBLE_EQ(settings.multipath.fading.doppler, 3e-4);
  ASSERT_EQ(settings.multipath.taps.size(), 3u);
  // The gain is recorded as it was typed, not scaled to the taps' unit power.
  EXPECT_EQ(settings.multipath.taps[2].gain, std::complex<double>(0.0, 0.1));
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(settings.noise.level.has_value());
  EXPECT_EQ(settings.noise.level->db, 18.0);
  EXPECT_NE(global.at("core:description").get<std::string>().find("Rician fading"),
            std::string::npos);

  // The same settings through the library, in one call, give the very samples.
  qfchannel::Channel channel(settings);
  std::vector<std::complex<double>> expected;
  channel.process(cf64Samples(readFile(input())), expected);
  // Must follow the last process: it appends what the channel still holds once the input has
  // ended, and the counts are compared next.
  channel.finish(expected);
  const std::vector<std::complex<double>> got = cf64Samples(readFile(out));
  ASSERT_EQ(got.size(), expected.size());
  // No tolerance: neither the settings' way through JSON nor the program's own handling of the
  // input may change a value. Comparing inside EXPECT_TRUE keeps the message of a failure short.
  EXPECT_TRUE(got == expected);
}

TEST_F(QfmodChannelImpairments, NoiseAloneRecordsOnlyTheNoise) {
  const auto run = runQfmod(
      {"channel", input(), "--esn0", "10", "--output", tempPath("impair_noise.sigmf-data")});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json global = globalOf(tempPath("impair_noise.sigmf-meta"));
  // The noise's record and nothing of the impairments.
  const nlohmann::json& record = global.at("quarnelflux:channel");
  // With no impairment the record keeps its noise-only form, with its kind and level at the top
  // and no list of stages.
  EXPECT_EQ(record.at("kind"), "awgn");
  EXPECT_EQ(record.at("esn0_db"), 10.0);
  EXPECT_FALSE(record.contains("stages"));
  // Here npos is the wanted result: the description must not contain the word, whereas the search
  // for "Rician fading" above must succeed.
  EXPECT_EQ(global.at("core:description").get<std::string>().find("through"), std::string::npos);

  // An impairment alone adds no noise: a phase turns every sample and does nothing else.
  const auto turned =
      runQfmod({"channel", input(), "--phase", "0.5", "--format", "cf64", "--output", "-"});
  ASSERT_EQ(turned.status, 0) << turned.err;
  const auto x = cf64Samples(readFile(input()));
  const auto y = cf64Samples(turned.out);
  ASSERT_EQ(x.size(), y.size());
  double worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    worst = std::max(worst, std::abs(y[i] - x[i] * std::polar(1.0, 0.5)));
  }
  // The worst sample speaks for the whole run. The limit is about 45 times a double's spacing at
  // 1, which leaves room for the rounding of the turn but not for noise.
  EXPECT_LT(worst, 1e-14);
}

TEST_F(QfmodChannelImpairments, FaultsAreNamed) {
  // Each entry holds the extra arguments and the last line expected on standard error. The final
  // one is well formed but too large: 600000 Hz at 1e6 samples a second is 0.6 cycles a sample,
  // beyond the limit of one half.
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--taps", "0:1,x:2"},
       "qfmod: --taps: \"x\" is not a whole number from 0 to "
       "18446744073709551615"},
      {{"--taps", "3"}, "qfmod: --taps: \"3\" is not DELAY:GAIN"},
      {{"--taps", "0:1+2k"},
       "qfmod: --taps: gain \"1+2k\" is not a finite complex number (0.8, 0.6-0.3j, 0.5j)"},
      {{"--fading", "rice", "--doppler", "5"},
       "qfmod: --fading: \"rice\" is not rayleigh or rician"},
      {{"--fading", "rayleigh"}, "qfmod: --fading rayleigh: give --doppler HZ"},
      {{"--doppler", "5"}, "qfmod: --doppler: give --fading rayleigh or rician with it"},
      {{"--fading", "rayleigh", "--doppler", "5", "--k-factor", "3"},
       "qfmod: --k-factor: give --fading rician with it"},
      {{"--iq-imbalance", "0.5"}, "qfmod: --iq-imbalance: \"0.5\" is not DB,DEG"},
      {{"--dc", "1,inf"}, "qfmod: --dc: \"inf\" is not a finite number"},
      {{"--freq-offset", "600000"},
       "qfmod: channel: carrier frequency: 0.600000 is outside [-0.500000, 0.500000]"},
  };
  for (const auto& [args, message] : refused) {
    const auto result = runQfmod(withArgs({"channel", input(), "--output", "-"}, args));
    EXPECT_EQ(result.status, 1) << message;
    EXPECT_EQ(result.lastErrLine(), message);
  }
  // A file of samples states no rate: Hz needs one.
  const auto raw = runQfmod({"channel", "--freq-offset", "10"}, "1 0\n");
  // Samples given as text on standard input carry no rate, unlike the recording used above, so an
  // offset in Hz cannot be converted.
  EXPECT_EQ(raw.status, 1);
  EXPECT_EQ(raw.lastErrLine(),
            "qfmod: --freq-offset is in Hz: give --sample-rate FS (the input states no rate; 1 "
            "takes it in cycles a sample)");
  // Given one, the offset is in Hz: 10 Hz at 1000 samples a second turns 0.01 a sample.
  const auto rated =
      runQfmod({"channel", "--sample-rate", "1000", "--freq-offset", "10"}, "1 0\n1 0\n");
  ASSERT_EQ(rated.status, 0) << rated.err;
  const auto turned = qftest::parseSamples(rated.out);
  ASSERT_EQ(turned.size(), 2u);
  // The ramp starts at phase 0, so the second sample shows exactly one step, 2 pi 10 / 1000
  // radians. The output is text, so the tolerance also demands that nearly all of a double's
  // digits are printed.
  EXPECT_NEAR(turned[1].first, std::cos(2 * M_PI * 0.01), 1e-12);
  EXPECT_NEAR(turned[1].second, std::sin(2 * M_PI * 0.01), 1e-12);

  // A recording that states no rate takes one beside it, and the output states it; one that
  // states a rate refuses another.
  const std::string rateless = tempPath("rateless");
  // No --sample-rate is given, so the recording made here states none.
  ASSERT_EQ(runQfmod({"modulate", "--random", "16", "--output", rateless + ".sigmf-data"}).status,
            0);
  const std::string given = tempPath("rate-given");
  const auto taken = runQfmod({"channel", rateless + ".sigmf-data", "--sample-rate", "1000",
                               "--freq-offset", "10", "--output", given + ".sigmf-data"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  const nlohmann::json meta = nlohmann::json::parse(qftest::readFile(given + ".sigmf-meta"));
  EXPECT_EQ(meta["global"]["core:sample_rate"], 1000.0);
  // The output of the run before now serves as the input: it states 1000, so a second rate must be
  // refused.
  const auto again = runQfmod({"channel", given + ".sigmf-data", "--sample-rate", "2000",
                               "--freq-offset", "10", "--output", "-"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.lastErrLine().find("brings its own signal options and rate; give no "
                                     "--sample-rate"),
            std::string::npos)
      << again.err;
}

}  // namespace
