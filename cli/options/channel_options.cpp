/*
 * Reads the text of the channel options into numeric channel settings, for a recording and for a
 * bit-error-rate link. The options are first bound to plain strings, where empty means not given,
 * and are read only once parsing is over, since hertz values need a rate that may come from
 * elsewhere. Both kinds of option share the readers for fading, Doppler and K, and pass their
 * result through qfchannel::validate before returning it. Bad text and validate's
 * std::invalid_argument both reach the caller as UsageError. impairmentSummary goes the other way
 * and names the stages that finished settings apply.
 */
#include "cli/options/channel_options.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "cli/options/array_literal.h"
#include "cli/options/model_options.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr const char* GROUP = "Impairments";

double finiteNumber(const std::string& option, const std::string& text) {
  // Infinities and nan are stopped here, before a caller divides the value by a rate or stores it
  // in the settings.
  const double value = parseNumberOption(option, text);
  if (!std::isfinite(value)) {
    throw qfengine::UsageError(option + ": \"" + text + "\" is not a finite number");
  }
  return value;
}

// "A,B": two finite numbers.
std::pair<double, double> numberPair(const std::string& option, const std::string& text,
                                     const char* shape) {
  // Exactly one comma is accepted, and this is checked before either half is read: "1,2,3" is
  // refused for its shape, "1,x" for its second number.
  const size_t comma = text.find(',');
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
    throw qfengine::UsageError(option + ": \"" + text + "\" is not " + shape);
  }
  return {finiteNumber(option, text.substr(0, comma)),
          finiteNumber(option, text.substr(comma + 1))};
}

// A complex gain as a person types it: "0.8", "0.6-0.3j", "0.5j".
std::complex<double> complexGain(const std::string& option, const std::string& text) {
  // Builds the exception without throwing it, so that each exit below reads as a throw and the
  // compiler sees that no path runs off the end.
  const auto refuse = [&]() {
    return qfengine::UsageError(option + ": gain \"" + text +
                                "\" is not a finite complex number (0.8, 0.6-0.3j, 0.5j)");
  };
  double value = 0.0;
  // A text that is a number as a whole is a real gain: "0.8" gives 0.8 + 0j. Infinities parse as
  // numbers too, hence the separate finite test.
  if (parseNumber(text, value)) {
    if (!std::isfinite(value)) throw refuse();
    return {value, 0.0};
  }
  // From here on a lower-case j must end the text. A lone "j" passes this line but has an empty
  // body, which is no number and has no sign to split at, so it is refused at the end.
  if (text.empty() || text.back() != 'j') throw refuse();
  const std::string body = text.substr(0, text.size() - 1);
  // Tried before the search for a sign, so that a signed imaginary gain such as "-0.5j" is taken
  // whole as 0 - 0.5j.
  if (parseNumber(body, value)) {
    if (!std::isfinite(value)) throw refuse();
    return {0.0, value};
  }
  // The imaginary part's sign, after the real part's first character (a sign of its own)
  // and not that of an exponent.
  for (size_t at = body.size(); at-- > 1;) {
    // The search runs from the right and the sign stays with the imaginary part. "1e-3-2e-4j"
    // skips the '-' after the second e and splits at the one before the 2, giving 0.001 and
    // -0.0002. The first sign that qualifies decides: if either half is then not a finite number
    // the gain is refused and no earlier sign is tried.
    if ((body[at] == '+' || body[at] == '-') && body[at - 1] != 'e' && body[at - 1] != 'E') {
      double re = 0.0;
      double im = 0.0;
      if (!parseNumber(body.substr(0, at), re) || !parseNumber(body.substr(at), im) ||
          !std::isfinite(re) || !std::isfinite(im)) {
        throw refuse();
      }
      return {re, im};
    }
  }
  throw refuse();
}

std::vector<qfchannel::Tap> parseTaps(const std::string& text) {
  std::vector<qfchannel::Tap> taps;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // For the last item comma is npos and the length is far too large; substr cuts it at the end
    // of the text. A trailing comma leaves an empty last item, which has no colon and is refused
    // below.
    const std::string item = text.substr(start, comma - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
      throw qfengine::UsageError("--taps: \"" + item + "\" is not DELAY:GAIN");
    }
    qfchannel::Tap tap;
    // "3:0.4-0.2j" gives a delay of 3 samples and a gain of 0.4 - 0.2j. Taps keep the order they
    // were typed in, and nothing here merges equal delays.
    tap.delay = parseWholeNumberOption("--taps", item.substr(0, colon));
    tap.gain = complexGain("--taps", item.substr(colon + 1));
    taps.push_back(tap);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return taps;
}

// rayleigh or rician, for the option named.
qfchannel::FadingKind fadingKindNamed(const std::string& option, const std::string& text) {
  if (text == "rayleigh") return qfchannel::FadingKind::rayleigh;
  if (text == "rician") return qfchannel::FadingKind::rician;
  throw qfengine::UsageError(option + ": \"" + text + "\" is not rayleigh or rician");
}

// The fading's Doppler and K: --doppler needed with fading and refused without it, --k-factor
// only with Rician fading.
void readDopplerAndK(qfchannel::FadingSettings& fading, const std::string& kindOption,
                     const char* dopplerValueName, const std::string& doppler,
                     const std::string& kFactor,
                     const std::function<double(const std::string&)>& dopplerValue) {
  // fading.kind must be set before the call, since it alone decides which of the two options are
  // needed or refused. kindOption is the option and its value, as in "--fading rician"; messages
  // that suggest another value cut it at the space to keep just the option's name.
  if (fading.kind != qfchannel::FadingKind::none) {
    if (doppler.empty()) {
      throw qfengine::UsageError(kindOption + ": give --doppler " + dopplerValueName);
    }
    // The caller's function settles the unit: cycles a sample for a recording, cycles a symbol for
    // a link. It runs only when --doppler was given, so a rate is not asked for needlessly.
    fading.doppler = dopplerValue(doppler);
  } else if (!doppler.empty()) {
    throw qfengine::UsageError("--doppler: give " + kindOption.substr(0, kindOption.find(' ')) +
                               " rayleigh or rician with it");
  }
  // Checked whatever the fading kind, so a K given with Rayleigh fading or with none is an error
  // rather than silently dropped.
  if (!kFactor.empty()) {
    if (fading.kind != qfchannel::FadingKind::rician) {
      throw qfengine::UsageError("--k-factor: give " + kindOption.substr(0, kindOption.find(' ')) +
                                 " rician with it");
    }
    fading.kFactor = finiteNumber("--k-factor", kFactor);
  }
}

}  // namespace

void ChannelOptions::addTo(CLI::App& command) {
  // CLI11 writes into these members when the command line is parsed, so this object has to stay in
  // place until then. Each is a string, which leaves the reading and the error text to
  // impairmentSettings.
  command.add_option("--freq-offset", freqOffset, "carrier frequency offset in Hz")
      ->type_name("HZ")
      ->group(GROUP);
  command.add_option("--phase", phase, "carrier phase in radians")->type_name("RAD")->group(GROUP);
  command
      .add_option("--phase-noise", phaseNoise,
                  "phase noise: a Wiener phase of this 3-dB linewidth in Hz (its variance grows "
                  "by 2 pi linewidth a second)")
      ->type_name("LINEWIDTH_HZ")
      ->group(GROUP);
  command
      .add_option("--clock-ppm", clockPpm,
                  "the receiver's sample clock fast by this many parts a million (about 1 + "
                  "ppm 1e-6 samples out a sample in)")
      ->type_name("PPM")
      ->group(GROUP);
  command
      .add_option("--delay", delay,
                  "delay in samples, fractions allowed (a 16-tap windowed-sinc interpolator)")
      ->type_name("SAMPLES")
      ->group(GROUP);
  command
      .add_option("--taps", taps,
                  "multipath taps: whole-sample delays and complex gains (0:1,3:0.4-0.2j), "
                  "their powers normalised to a sum of 1")
      ->type_name("DELAY:GAIN,...")
      ->group(GROUP);
  command
      .add_option("--fading", fading,
                  "fade each tap (one flat tap without --taps): rayleigh, or rician (the first "
                  "tap's line of sight K times the scattered power)")
      ->type_name("KIND")
      ->group(GROUP);
  command
      .add_option("--doppler", doppler,
                  "the fading's maximum Doppler frequency in Hz (Clarke's model, a sum of 256 "
                  "sinusoids)")
      ->type_name("HZ")
      ->group(GROUP);
  command.add_option("--k-factor", kFactor, "Rician K, linear: line of sight over scattered power")
      ->type_name("K")
      ->group(GROUP);
  command
      .add_option("--iq-imbalance", iqImbalance,
                  "the quadrature branch's gain in dB and phase error in degrees")
      ->type_name("DB,DEG")
      ->group(GROUP);
  command.add_option("--dc", dc, "DC offset added after the IQ imbalance")
      ->type_name("RE,IM")
      ->group(GROUP);
}

bool ChannelOptions::any() const {
  // A new option must be added to this list as well, or giving it alone would count as no
  // impairment. A lone --doppler or --k-factor counts too, although impairmentSettings refuses it.
  for (const std::string* text : {&freqOffset, &phase, &phaseNoise, &clockPpm, &delay, &taps,
                                  &fading, &doppler, &kFactor, &iqImbalance, &dc}) {
    if (!text->empty()) return true;
  }
  return false;
}

qfchannel::ChannelSettings impairmentSettings(const ChannelOptions& options,
                                              std::optional<double> rate) {
  qfchannel::ChannelSettings settings;
  // Converts hertz to cycles a sample: 1200 Hz at 48000 samples a second gives 0.025. The number
  // is read before the rate is looked at, so bad text is reported as such even when no rate is
  // known.
  const auto cyclesASample = [&](const char* option, const std::string& text) {
    const double hertz = finiteNumber(option, text);
    if (!rate) {
      throw qfengine::UsageError(std::string(option) +
                                 " is in Hz: give --sample-rate FS (the input states no rate; "
                                 "1 takes it in cycles a sample)");
    }
    return hertz / *rate;
  };

  // An option left empty is skipped, so its setting keeps the default that ChannelSettings gives
  // it.
  if (!options.freqOffset.empty()) {
    settings.carrier.frequency = cyclesASample("--freq-offset", options.freqOffset);
  }
  if (!options.phase.empty()) settings.carrier.phase = finiteNumber("--phase", options.phase);
  if (!options.phaseNoise.empty()) {
    settings.phaseNoise.linewidth = cyclesASample("--phase-noise", options.phaseNoise);
  }
  if (!options.clockPpm.empty()) settings.clock.ppm = finiteNumber("--clock-ppm", options.clockPpm);
  if (!options.delay.empty()) settings.clock.delay = finiteNumber("--delay", options.delay);
  if (!options.taps.empty()) settings.multipath.taps = parseTaps(options.taps);

  if (!options.fading.empty()) {
    settings.multipath.fading.kind = fadingKindNamed("--fading", options.fading);
  }
  // Called even without --fading, because this is where a --doppler or --k-factor without its
  // fading is refused. The kind has to be stored by the lines above first.
  readDopplerAndK(settings.multipath.fading, "--fading " + options.fading, "HZ", options.doppler,
                  options.kFactor,
                  [&](const std::string& text) { return cyclesASample("--doppler", text); });
  if (!options.iqImbalance.empty()) {
    const auto [gainDb, phaseDeg] = numberPair("--iq-imbalance", options.iqImbalance, "DB,DEG");
    settings.iq.gainDb = gainDb;
    settings.iq.phaseDeg = phaseDeg;
  }
  if (!options.dc.empty()) {
    const auto [re, im] = numberPair("--dc", options.dc, "RE,IM");
    settings.iq.dc = {re, im};
  }
  // Checks the settings as a whole once all are in place. The exception is translated so that
  // callers have one type to catch for bad options.
  try {
    qfchannel::validate(settings);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError(std::string("channel: ") + error.what());
  }
  return settings;
}

void LinkChannelOptions::addTo(CLI::App& command) {
  const std::string group = "Channel";
  command
      .add_option("--channel", channel,
                  "awgn, or flat rayleigh or rician fading (a gain a symbol, Clarke's model) "
                  "under the noise: a coherent receiver is given each symbol's gain, DPSK "
                  "decides without it; the theory is averaged over the fading")
      ->type_name("KIND")
      ->default_str(channel)
      ->group(group);
  command
      .add_option("--doppler", doppler,
                  "the fading's maximum Doppler frequency: in Hz with --symbol-rate, else a "
                  "fraction of the symbol rate (0.01: a coherence of about a hundred symbols)")
      ->type_name("FD")
      ->group(group);
  command.add_option("--k-factor", kFactor, "Rician K, linear: line of sight over scattered power")
      ->type_name("K")
      ->group(group);
  command.add_option("--symbol-rate", symbolRate, "symbols a second, for --doppler in Hz")
      ->type_name("RS")
      ->group(group);
}

qfchannel::FadingSettings LinkChannelOptions::fading() const {
  qfchannel::FadingSettings fading;
  if (channel != "awgn") {
    // Tested here, ahead of fadingKindNamed, so that the message can list awgn as well;
    // fadingKindNamed knows only the two fading kinds. For awgn the kind stays as FadingSettings
    // starts it.
    if (channel != "rayleigh" && channel != "rician") {
      throw qfengine::UsageError("--channel: \"" + channel + "\" is not awgn, rayleigh or rician");
    }
    fading.kind = fadingKindNamed("--channel", channel);
  }
  // A rate of 1 leaves --doppler as the fraction of the symbol rate it was typed as. With
  // --doppler 50 and --symbol-rate 5000 the result is 50 / 5000 = 0.01. The rate is read even for
  // awgn, so a bad one is refused there too.
  const double rate =
      symbolRate.empty() ? 1.0 : parsePositiveNumberOption("--symbol-rate", symbolRate);
  readDopplerAndK(fading, "--channel " + channel, "FD", doppler, kFactor,
                  [&](const std::string& text) { return finiteNumber("--doppler", text) / rate; });
  // validate takes complete channel settings, so the fading is put into an otherwise default set
  // just for the check; only the fading is returned.
  qfchannel::ChannelSettings checked;
  checked.multipath.fading = fading;
  try {
    qfchannel::validate(checked);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError("--channel " + channel + ": " + error.what());
  }
  return fading;
}

std::string impairmentSummary(const qfchannel::ChannelSettings& settings) {
  std::string summary;
  // Puts the comma before each name but the first, so the line has no stray separator whichever
  // stages apply; with none it stays empty.
  const auto add = [&](const char* name) {
    if (!summary.empty()) summary += ", ";
    summary += name;
  };
  if (applies(settings, qfchannel::Stage::multipath)) {
    const qfchannel::FadingKind kind = settings.multipath.fading.kind;
    // A fading kind takes the place of the word multipath, so several taps under Rician fading are
    // summed up as "Rician fading" alone.
    add(kind == qfchannel::FadingKind::rayleigh ? "Rayleigh fading"
        : kind == qfchannel::FadingKind::rician ? "Rician fading"
                                                : "multipath");
  }
  if (applies(settings, qfchannel::Stage::clock)) add("sample-clock offset and delay");
  if (applies(settings, qfchannel::Stage::carrier)) add("carrier offset");
  if (applies(settings, qfchannel::Stage::phaseNoise)) add("phase noise");
  if (applies(settings, qfchannel::Stage::iq)) add("IQ imbalance and DC offset");
  return summary;
}

}  // namespace qfcli
