// The pipeline: every stage in the stated order, the same samples whatever the cut into calls,
// the noise alone as the AWGN channel gives it, and the settings through JSON and back.
#include <gtest/gtest.h>

#include <complex>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel/awgn.h"
#include "channel/carrier_offset.h"
#include "channel/channel.h"
#include "channel/clock_offset.h"
#include "channel/iq_imbalance.h"
#include "channel/multipath.h"
#include "channel/phase_noise.h"

namespace {

using namespace qfchannel;
using Samples = std::vector<std::complex<double>>;

// Runs a Channel on a repeatable input and checks its samples exactly. everyStage turns every
// stage on, signal makes the input, and run feeds it to a new channel in pieces through process,
// then calls finish once, gathering all output in one vector. The tests compare such runs with
// each other, with the stages applied one by one by hand, with numbers written down and with
// settings that went through JSON. The last test covers settings and calls that must be refused.
ChannelSettings everyStage() {
  ChannelSettings s;
  // Delayed taps make an output depend on earlier inputs, so the cut test also shows that this
  // history survives from call to call.
  s.multipath.taps = {{0, {0.9, 0.1}}, {2, {0.3, -0.2}}, {5, {0.0, 0.1}}};
  s.multipath.fading = {FadingKind::rician, 0.002, 4.0};
  s.clock = {35.0, 0.4};
  s.carrier = {0.001, 0.5};
  s.phaseNoise.linewidth = 1e-5;
  s.iq = {0.5, 2.0, {0.01, -0.02}};
  s.noise.variance = 0.01;
  // The samples depend on the variance alone, which is all the order test hands to AwgnChannel;
  // the level is for the JSON record, as esn0_db.
  s.noise.level = NoiseLevel{NoiseReference::esn0, 20.0};
  s.seed = 77;
  return s;
}

// The seed is fixed, so each call with the same count gives the same input. Sample n takes doubles
// 2n and 2n + 1: sample 3 is made of values 6 and 7.
Samples signal(size_t count) {
  GaussianSource source(3);
  std::vector<double> v(2 * count);
  source.fill(v);
  Samples x(count);
  for (size_t n = 0; n < count; ++n) x[n] = {v[2 * n], v[2 * n + 1]};
  return x;
}

// Each cut is the length of one process call and whatever remains goes in a last call, so an empty
// list means the whole input at once. The cuts may add up to at most x.size(), or subspan would
// run past the end.
Samples run(const ChannelSettings& settings, const Samples& x, const std::vector<size_t>& cuts) {
  Channel channel(settings);
  Samples y;
  size_t done = 0;
  for (size_t cut : cuts) {
    channel.process(std::span(x).subspan(done, cut), y);
    done += cut;
  }
  channel.process(std::span(x).subspan(done), y);
  // Needed for a fair comparison: samples still held back at the end of the input come out only
  // here.
  channel.finish(y);
  return y;
}

TEST(Channel, StreamCutAnywhereGivesTheSameSamples) {
  const Samples x = signal(20000);
  const Samples whole = run(everyStage(), x, {});
  // The cuts hold an empty call and lengths on both sides of 512. They add up to 15555, which
  // leaves 4445 samples for the last call.
  EXPECT_EQ(run(everyStage(), x, {1, 0, 2, 17, 511, 512, 513, 4000, 9999}), whole);
  // Parentheses, not braces: 19999 cuts of one sample, and the remaining sample makes the 20000th
  // call.
  EXPECT_EQ(run(everyStage(), x, std::vector<size_t>(19999, 1)), whole);
  ChannelSettings noClock = everyStage();
  // Without the clock stage the output must be as long as the input, which is checked only here.
  noClock.clock = {};
  const Samples unclocked = run(noClock, x, {});
  EXPECT_EQ(unclocked.size(), x.size());
  EXPECT_EQ(run(noClock, x, {3, 700, 1024, 5000}), unclocked);
}

TEST(Channel, AppliesTheStagesInTheStatedOrder) {
  const ChannelSettings s = everyStage();
  const Samples x = signal(3000);
  Samples y = x;
  // Multipath and phase noise draw from seeds derived for their stage, so neither shares its
  // random numbers with the other or with the noise.
  Multipath(s.multipath, stageSeed(s.seed, Stage::multipath)).apply(y);
  ClockOffset clock(s.clock);
  // The clock stage writes to a second vector, as it need not give one sample for each it takes.
  // It is finished before the carrier is applied, so that its last samples pass through the later
  // stages too.
  Samples timed;
  clock.process(y, timed);
  clock.finish(timed);
  CarrierOffset(s.carrier).apply(timed);
  PhaseNoise(s.phaseNoise, stageSeed(s.seed, Stage::phaseNoise)).apply(timed);
  IqImbalance(s.iq).apply(timed);
  // The noise takes the seed itself, not a derived one; that is why a channel with noise alone
  // matches a plain AwgnChannel. The cast is allowed because the standard lets an array of
  // complex<double> be read as pairs of doubles.
  AwgnChannel(s.noise.variance, s.seed)
      .apply(std::span<double>(reinterpret_cast<double*>(timed.data()), 2 * timed.size()));
  EXPECT_EQ(run(s, x, {1000}), timed);
}

TEST(Channel, NoiseAloneIsTheAwgnChannelsStream) {
  ChannelSettings s;
  s.noise.variance = 0.5;
  s.seed = 9;
  const Samples x = signal(1000);
  // AwgnChannel works on doubles, real and imaginary parts in turn, so the input is laid out that
  // way first.
  std::vector<double> interleaved;
  for (const auto& v : x) interleaved.insert(interleaved.end(), {v.real(), v.imag()});
  AwgnChannel(0.5, 9).apply(interleaved);
  const Samples y = run(s, x, {});
  for (size_t n = 0; n < x.size(); ++n) {
    EXPECT_EQ(y[n], std::complex<double>(interleaved[2 * n], interleaved[2 * n + 1])) << n;
  }
  // Nothing asked, nothing done.
  EXPECT_EQ(run(ChannelSettings{}, x, {}), x);
}

TEST(Channel, SeedGivesTheSameSamplesEverywhere) {
  // Written down once: a change of generator, model or arithmetic in any stage changes them.
  const Samples y = run(everyStage(), signal(4000), {});
  // Hexadecimal literals give each double to the last bit, so the comparison can be exact.
  const std::complex<double> expected[] = {
      {-0x1.2e5b3c4dd2b13p-1, -0x1.12262cb52a5acp-1},
      {-0x1.a15c4e366f59bp-4, -0x1.77148935036b8p-5},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Looks at samples 1007 and 2007, well into the stream.
    const size_t n = 1000 * (i + 1) + 7;
    EXPECT_EQ(y[n], expected[i]) << n;
  }
  // Both sides get the same input and differ only in the seed, 77 against 78, so the difference
  // comes from the channel's own random numbers.
  EXPECT_NE(run(everyStage(), signal(100), {}), [] {
    ChannelSettings other = everyStage();
    other.seed = 78;
    return run(other, signal(100), {});
  }());
}

TEST(Channel, SettingsGoThroughJsonAndBack) {
  const ChannelSettings s = everyStage();
  const nlohmann::json record = channelJson(s);
  // The noise is the record's own fields, after the stages before it.
  EXPECT_EQ(record["kind"], "impaired");
  // Multipath, clock, carrier, phase noise and IQ imbalance; the noise is not counted.
  EXPECT_EQ(record["stages"].size(), 5u);
  EXPECT_EQ(record["stages"][0]["stage"], "multipath");
  EXPECT_EQ(record["stages"][4]["stage"], "iq_imbalance");
  EXPECT_EQ(record["noise_variance"], s.noise.variance);
  // Goes through text, not just the JSON object, so the numbers must also survive being printed
  // and parsed.
  const ChannelSettings back = channelSettingsFromJson(nlohmann::json::parse(record.dump()));
  EXPECT_EQ(channelJson(back), record);
  const Samples x = signal(2000);
  EXPECT_EQ(run(back, x, {}), run(s, x, {}));
  // Only the stages applied are written.
  ChannelSettings carrierOnly;
  carrierOnly.carrier.frequency = 0.25;
  // The keys stand in alphabetical order because nlohmann::json keeps an object sorted by key. The
  // seed and the phase were never set and are written with their defaults.
  EXPECT_EQ(channelJson(carrierOnly).dump(),
            R"({"frequency_unit":"cycles per sample","kind":"impaired","seed":0,"stages":[)"
            R"({"frequency":0.25,"phase":0.0,"stage":"carrier"}]})");
  // Noise alone: its level as given, its variance and the seed, no stages.
  ChannelSettings noiseOnly;
  noiseOnly.noise = {0.004, NoiseLevel{NoiseReference::esn0, 30.0}};
  noiseOnly.seed = 7;
  // With no stage applied the kind is awgn instead of impaired.
  EXPECT_EQ(channelJson(noiseOnly).dump(),
            R"({"esn0_db":30.0,"kind":"awgn","noise_variance":0.004,"seed":7})");
  EXPECT_EQ(channelJson(channelSettingsFromJson(channelJson(noiseOnly))), channelJson(noiseOnly));
}

TEST(Channel, RefusesSettingsThatMeanNothing) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Leaves the stages array and the record open, so each case's json has to close both.
  const char* head =
      R"({"kind":"impaired","seed":1,"frequency_unit":"cycles per sample","stages":[)";
  // Each message is compared whole. Clock after carrier is refused for its place, 0.7 for
  // exceeding half a cycle a sample, and a single tap of gain 0 because there is no power to
  // scale. The case with a second kind relies on the parser keeping the later value, awgn.
  const Case cases[] = {
      {R"({"stage":"carrier","frequency":0.1,"phase":0,"fudge":1}]})",
       "channel stage carrier: has no setting \"fudge\""},
      {R"({"stage":"carrier","frequency":0.1,"phase":0},{"stage":"clock","ppm":1,"delay":0}]})",
       "channel stage: \"clock\" is unknown, repeated or out of order"},
      {R"({"stage":"awgn","variance":1}]})",
       "channel stage: \"awgn\" is the record's noise_variance, not a stage"},
      {R"({"stage":"carrier","frequency":0.1,"phase":0}],"snr_db":3,"esn0_db":3,)"
       R"("noise_variance":1})",
       "channel: gives more than one noise level"},
      {R"({"stage":"carrier","frequency":0.1,"phase":0}],"kind":"awgn"})",
       "channel kind: \"awgn\" is not \"impaired\", what the record's settings make"},
      {R"({"stage":"carrier","frequency":0.7,"phase":0}]})",
       "carrier frequency: 0.700000 is outside [-0.500000, 0.500000]"},
      {R"({"stage":"carrier","frequency":"fast","phase":0}]})",
       "channel stage carrier frequency: is not a number"},
      {R"({"stage":"multipath","taps":[],"normalise":true,"fading":"nakagami"}]})",
       "multipath fading: \"nakagami\" is not one of none, rayleigh, rician"},
      {R"({"stage":"multipath","taps":[{"delay":0,"gain":[0,0]}],"normalise":true,)"
       R"("fading":"none"}]})",
       "multipath taps: have no power to normalise"},
      {R"({"stage":"clock","ppm":10}]})", "channel stage clock: lacks \"delay\""},
      {R"({"stage":"iq_imbalance","gain_db":1,"phase_deg":95,"dc":[0,0]}]})",
       "iq phase_deg: 95.000000 is outside [-80.000000, 80.000000]"},
  };
  for (const Case& c : cases) {
    try {
      channelSettingsFromJson(nlohmann::json::parse(std::string(head) + c.json));
      // Reached only when nothing was thrown. A JSON syntax error is not an invalid_argument, so a
      // malformed case fails the test instead of passing as a refusal.
      ADD_FAILURE() << c.json;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  ChannelSettings negative;
  // Set directly, without JSON, to show that the constructor checks the settings as well.
  negative.noise.variance = -1.0;
  EXPECT_THROW(Channel{negative}, std::invalid_argument);
  Channel finished{ChannelSettings{}};
  Samples y;
  finished.finish(y);
  // finish ends the stream, even for a channel with no stage set: a later process is a
  // logic_error.
  EXPECT_THROW(finished.process(signal(1), y), std::logic_error);
}

}  // namespace
