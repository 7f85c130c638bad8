/*
 * Carries a ChannelSettings to a JSON record and back, refusing bad values on the way, and derives
 * the stages' seeds. Writer and reader both walk STAGE_ORDER and share the name tables,
 * levelKey(), stageName() and kindOf(), so a spelling changed in one of these changes for both.
 * Reading goes through Fields, which checks keys and types; validate() then checks ranges, and
 * last the record's kind is compared with the one its settings make. Every refusal made here is a
 * std::invalid_argument thrown by refuse(). No state is kept between calls.
 */
#include "channel/channel_settings.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "channel/exact_math.h"
#include "quarnelflux/angles.h"

namespace qfchannel {
namespace {

using nlohmann::json;

// Past these the stages' arithmetic stops meaning what the settings say: a clock step out
// of (0.9, 1.1), a tap line too long to hold, a phase imbalance that leaves no quadrature.
constexpr double MAX_PPM = 1e5;
// That is 1048576 samples, itself allowed: validate() refuses only a longer delay.
constexpr size_t MAX_TAP_DELAY = size_t{1} << 20;
// The clock stage fills its line with zeros back to the first instant it needs, so the delay costs
// memory: 1e6 samples make it hold 1000007 complex zeros, about 16 MB.
constexpr double MAX_DELAY = 1e6;
constexpr double MAX_IQ_GAIN_DB = 40.0;
constexpr double MAX_IQ_PHASE_DEG = 80.0;

// Being noreturn lets a function end in a call to it without returning a value, as valueOf() does.
[[noreturn]] void refuse(const std::string& setting, const std::string& why) {
  throw std::invalid_argument(setting + ": " + why);
}

void requireFinite(const std::string& setting, double value) {
  if (!std::isfinite(value)) refuse(setting, "is not a finite number");
}

// Both bounds are allowed. The finite check has to come first: a NaN compares false with either
// bound and would pass the range test.
void requireWithin(const std::string& setting, double value, double low, double high) {
  requireFinite(setting, value);
  if (value < low || value > high) {
    refuse(setting, std::to_string(value) + " is outside [" + std::to_string(low) + ", " +
                        std::to_string(high) + "]");
  }
}

// One row of a table pairing an enumerator with its spelling in the record; the names view string
// literals, so they outlive any use.
template <typename Value>
struct Named {
  Value value;
  std::string_view name;
};
constexpr Named<FadingKind> FADING_NAMES[] = {
    {FadingKind::none, "none"}, {FadingKind::rayleigh, "rayleigh"}, {FadingKind::rician, "rician"}};
constexpr Named<NoiseReference> REFERENCE_NAMES[] = {
    {NoiseReference::snr, "snr"}, {NoiseReference::esn0, "esn0"}, {NoiseReference::ebn0, "ebn0"}};

// A value that no row holds gets the first row's name, so a new enumerator needs its row here or
// it is recorded under another's name.
template <typename Value, size_t N>
std::string_view nameOf(const Named<Value> (&table)[N], Value value) {
  for (const Named<Value>& row : table) {
    if (row.value == value) return row.name;
  }
  return table[0].name;
}

// The match is exact, case included. The names passed over are gathered on the way, so that a
// failure can list the choices: "Rician" is refused as not one of none, rayleigh, rician.
template <typename Value, size_t N>
Value valueOf(const Named<Value> (&table)[N], const std::string& name, const char* setting) {
  std::string choices;
  for (const Named<Value>& row : table) {
    if (row.name == name) return row.value;
    choices += (choices.empty() ? "" : ", ") + std::string(row.name);
  }
  refuse(setting, "\"" + name + "\" is not one of " + choices);
}

// The form Fields::complexOf() reads back: 1 - 0.5i becomes [1.0, -0.5].
json complexJson(std::complex<double> value) {
  return json::array({value.real(), value.imag()});
}

// The reader's view of one object: every key it holds must be read, and each is read with
// its type checked, so that a misspelt or misplaced setting is an error, not a default.
class Fields {
 public:
  // Only a reference to the object is kept, so the JSON must outlive the reader; `where` opens
  // each message about it.
  Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) refuse(where_, "is not a JSON object");
  }
  bool has(const char* key) const { return object_.contains(key); }
  // Integers pass as well as fractions, so a hand-written 3 serves for 3.0; a quoted "3" does not.
  double number(const char* key) const {
    const json& value = at(key);
    if (!value.is_number()) refuse(name(key), "is not a number");
    return value.get<double>();
  }
  std::string text(const char* key) const {
    const json& value = at(key);
    if (!value.is_string()) refuse(name(key), "is not a string");
    return value.get<std::string>();
  }
  bool flag(const char* key) const {
    const json& value = at(key);
    if (!value.is_boolean()) refuse(name(key), "is not true or false");
    return value.get<bool>();
  }
  // Asks for the library's unsigned type, which its parser gives to integers without a sign: -5
  // and 5.0 are refused, and so is a value built in code from a signed int, even a positive one.
  uint64_t whole(const char* key) const {
    const json& value = at(key);
    if (!value.is_number_unsigned()) refuse(name(key), "is not a whole number");
    return value.get<uint64_t>();
  }
  std::complex<double> complex(const char* key) const { return complexOf(at(key), name(key)); }
  const json& array(const char* key) const {
    const json& value = at(key);
    if (!value.is_array()) refuse(name(key), "is not an array");
    return value;
  }
  // Throws when the object holds a key outside `known`.
  void only(std::initializer_list<const char*> known) const {
    // The comparison is of std::string with a C string, so of contents, not of pointers.
    for (const auto& item : object_.items()) {
      bool found = false;
      for (const char* key : known) found = found || item.key() == key;
      if (!found) refuse(where_, "has no setting \"" + item.key() + "\"");
    }
  }
  static std::complex<double> complexOf(const json& value, const std::string& where) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
      refuse(where, "is not a pair [re, im] of numbers");
    }
    return {value[0].get<double>(), value[1].get<double>()};
  }

 private:
  // Looks before it fetches: the library's own at() would throw its own exception type on a
  // lacking key, not the std::invalid_argument callers are promised.
  const json& at(const char* key) const {
    if (!object_.contains(key)) refuse(where_, "lacks \"" + std::string(key) + "\"");
    return object_.at(key);
  }
  std::string name(const char* key) const { return where_ + " " + key; }

  const json& object_;
  std::string where_;
};

// Writes one stage's settings under the keys readStage() asks for; a field added to one must be
// added to the other, and to its only() list, or the record no longer reads back.
json stageJson(const ChannelSettings& s, Stage stage) {
  json out = {{"stage", stageName(stage)}};
  switch (stage) {
    case Stage::multipath: {
      // Made an array from the start: fading without taps then writes [], where a default json
      // would write null and the reader would refuse it.
      json taps = json::array();
      for (const Tap& tap : s.multipath.taps) {
        taps.push_back({{"delay", tap.delay}, {"gain", complexJson(tap.gain)}});
      }
      out["taps"] = taps;
      out["normalise"] = s.multipath.normalise;
      out["fading"] = nameOf(FADING_NAMES, s.multipath.fading.kind);
      // The reader requires doppler and k_factor under these same conditions.
      if (s.multipath.fading.kind != FadingKind::none) {
        out["doppler"] = s.multipath.fading.doppler;
      }
      if (s.multipath.fading.kind == FadingKind::rician) {
        out["k_factor"] = s.multipath.fading.kFactor;
      }
      break;
    }
    case Stage::clock:
      out["ppm"] = s.clock.ppm;
      out["delay"] = s.clock.delay;
      break;
    case Stage::carrier:
      out["frequency"] = s.carrier.frequency;
      out["phase"] = s.carrier.phase;
      break;
    case Stage::phaseNoise:
      out["linewidth"] = s.phaseNoise.linewidth;
      break;
    case Stage::iq:
      out["gain_db"] = s.iq.gainDb;
      out["phase_deg"] = s.iq.phaseDeg;
      out["dc"] = complexJson(s.iq.dc);
      break;
    case Stage::noise:
      // The noise is the record's own fields, beside the stages (channelJson).
      break;
  }
  return out;
}

// The key of a noise level as given: "esn0_db".
std::string levelKey(NoiseReference reference) {
  // The reader's list of allowed top-level keys spells these out by hand, so a new reference must
  // be added there too.
  return std::string(nameOf(REFERENCE_NAMES, reference)) + "_db";
}

// "awgn" for noise alone, "impaired" with any impairment, "none" for neither.
std::string_view kindOf(const ChannelSettings& s) {
  for (Stage stage : STAGE_ORDER) {
    if (stage != Stage::noise && applies(s, stage)) return "impaired";
  }
  // A level counts even when the variance is 0, the same condition under which channelJson()
  // writes the variance.
  return applies(s, Stage::noise) || s.noise.level ? "awgn" : "none";
}

// Fills only the given stage's part of `s`. Each case calls only() first, so a misspelt "ppn" is
// reported by its own name and not as a lacking "ppm". Ranges are left to validate().
void readStage(const Fields& f, Stage stage, ChannelSettings& s) {
  switch (stage) {
    case Stage::multipath: {
      f.only({"stage", "taps", "normalise", "fading", "doppler", "k_factor"});
      for (const json& item : f.array("taps")) {
        const Fields tap(item, "multipath tap");
        tap.only({"delay", "gain"});
        s.multipath.taps.push_back({static_cast<size_t>(tap.whole("delay")), tap.complex("gain")});
      }
      s.multipath.normalise = f.flag("normalise");
      s.multipath.fading.kind = valueOf(FADING_NAMES, f.text("fading"), "multipath fading");
      if (s.multipath.fading.kind != FadingKind::none) {
        s.multipath.fading.doppler = f.number("doppler");
      }
      if (s.multipath.fading.kind == FadingKind::rician) {
        s.multipath.fading.kFactor = f.number("k_factor");
      }
      break;
    }
    case Stage::clock:
      f.only({"stage", "ppm", "delay"});
      // Filled by position: swapping ppm and delay in ClockSettings would still compile and would
      // swap their values. The carrier and IQ cases depend on their members' order likewise.
      s.clock = {f.number("ppm"), f.number("delay")};
      break;
    case Stage::carrier:
      f.only({"stage", "frequency", "phase"});
      s.carrier = {f.number("frequency"), f.number("phase")};
      break;
    case Stage::phaseNoise:
      f.only({"stage", "linewidth"});
      s.phaseNoise.linewidth = f.number("linewidth");
      break;
    case Stage::iq:
      f.only({"stage", "gain_db", "phase_deg", "dc"});
      s.iq = {f.number("gain_db"), f.number("phase_deg"), f.complex("dc")};
      break;
    case Stage::noise:
      // Not a stage of the list: the record's own fields.
      refuse("channel stage", "\"awgn\" is the record's noise_variance, not a stage");
  }
}

}  // namespace

// These names are the record's format: renaming one makes earlier records unreadable.
std::string_view stageName(Stage stage) {
  switch (stage) {
    case Stage::multipath:
      return "multipath";
    case Stage::clock:
      return "clock";
    case Stage::carrier:
      return "carrier";
    case Stage::phaseNoise:
      return "phase_noise";
    case Stage::iq:
      return "iq_imbalance";
    case Stage::noise:
      return "awgn";
  }
  return "";
}

// Compares exactly with the defaults, so the smallest nonzero value brings a stage in. Taps count
// by being there, even a single one of gain 1 at delay 0, and noise counts by its variance, not
// its level.
bool applies(const ChannelSettings& s, Stage stage) {
  switch (stage) {
    case Stage::multipath:
      return !s.multipath.taps.empty() || s.multipath.fading.kind != FadingKind::none;
    case Stage::clock:
      return s.clock.ppm != 0.0 || s.clock.delay != 0.0;
    case Stage::carrier:
      return s.carrier.frequency != 0.0 || s.carrier.phase != 0.0;
    case Stage::phaseNoise:
      return s.phaseNoise.linewidth != 0.0;
    case Stage::iq:
      return s.iq.gainDb != 0.0 || s.iq.phaseDeg != 0.0 || s.iq.dc != 0.0;
    case Stage::noise:
      return s.noise.variance != 0.0;
  }
  return false;
}

// Checks every stage's numbers, in use or not, except the fading's, which are checked only when
// fading is on.
void validate(const ChannelSettings& s) {
  double power = 0.0;
  for (const Tap& tap : s.multipath.taps) {
    if (tap.delay > MAX_TAP_DELAY) {
      refuse("multipath tap delay", std::to_string(tap.delay) + " is more than " +
                                        std::to_string(MAX_TAP_DELAY) + " samples");
    }
    requireFinite("multipath tap gain", tap.gain.real());
    requireFinite("multipath tap gain", tap.gain.imag());
    // The sum of |gain|^2: gains 1 and 0.5i give 1.25.
    power += std::norm(tap.gain);
  }
  // Normalising needs a finite, nonzero sum. Finite gains are not enough: one of 1e200 squares to
  // infinity. An empty list is let through, as it has nothing to scale.
  if (s.multipath.normalise && !s.multipath.taps.empty() &&
      !(power > 0.0 && std::isfinite(power))) {
    refuse("multipath taps", "have no power to normalise");
  }
  if (s.multipath.fading.kind != FadingKind::none) {
    // Half a cycle a sample is the highest frequency a sampled signal can show, hence 0.5 here and
    // for the carrier.
    requireWithin("fading doppler", s.multipath.fading.doppler, 0.0, 0.5);
    requireWithin("fading k_factor", s.multipath.fading.kFactor, 0.0, 1e6);
  }
  requireWithin("clock ppm", s.clock.ppm, -MAX_PPM, MAX_PPM);
  requireWithin("clock delay", s.clock.delay, 0.0, MAX_DELAY);
  requireWithin("carrier frequency", s.carrier.frequency, -0.5, 0.5);
  requireWithin("carrier phase", s.carrier.phase, -1e6, 1e6);
  requireWithin("phase noise linewidth", s.phaseNoise.linewidth, 0.0, 0.5);
  requireWithin("iq gain_db", s.iq.gainDb, -MAX_IQ_GAIN_DB, MAX_IQ_GAIN_DB);
  requireWithin("iq phase_deg", s.iq.phaseDeg, -MAX_IQ_PHASE_DEG, MAX_IQ_PHASE_DEG);
  requireFinite("iq dc", s.iq.dc.real());
  requireFinite("iq dc", s.iq.dc.imag());
  requireFinite("noise variance", s.noise.variance);
  if (s.noise.variance < 0.0) refuse("noise variance", "is negative");
}

// Counting from index + 1 keeps seed 0 with index 0 from giving z = 0, which the mixing below
// would leave at 0. The unsigned arithmetic wraps modulo 2^64, alike on every machine, and for one
// seed different indices give different results, since the multiplier is odd and each later step
// can be undone.
uint64_t derivedSeed(uint64_t seed, uint64_t index) {
  // splitmix64's finaliser over the seed and the index: neighbouring seeds and indices give
  // unrelated streams.
  uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (index + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The enumerator's number is the index, so reordering Stage or inserting into it changes the
// random numbers a recorded seed gives.
uint64_t stageSeed(uint64_t seed, Stage stage) {
  if (stage == Stage::noise) return seed;
  return derivedSeed(seed, static_cast<uint64_t>(stage));
}

// Solves the header's formula for the linewidth, with 10^(dBc/10) taken as e^(dBc/10 ln 10). For
// -100 dBc/Hz at 10 kHz: 2 pi 1e8 1e-10, about 0.063 Hz, to be divided by the sample rate before
// it goes into PhaseNoiseSettings.
double linewidthOfLevel(double dbcPerHz, double offset) {
  constexpr double LN10 = 2.302585092994046;
  return TWO_PI * offset * offset * exactExp(dbcPerHz / 10.0 * LN10);
}

// Does not validate: settings out of range are written as they stand, and refused on reading.
json channelJson(const ChannelSettings& settings) {
  json record = {{"kind", kindOf(settings)}, {"seed", settings.seed}};
  if (settings.noise.level)
    record[levelKey(settings.noise.level->reference)] = settings.noise.level->db;
  // A level brings the variance with it even at 0, because the reader requires noise_variance
  // beside any level.
  if (applies(settings, Stage::noise) || settings.noise.level) {
    record["noise_variance"] = settings.noise.variance;
  }
  json stages = json::array();
  for (Stage stage : STAGE_ORDER) {
    if (stage != Stage::noise && applies(settings, stage)) {
      stages.push_back(stageJson(settings, stage));
    }
  }
  // Both keys are written or neither, as the reader takes either one as a demand for the other.
  if (!stages.empty()) {
    record["frequency_unit"] = "cycles per sample";
    record["stages"] = stages;
  }
  return record;
}

// The settings are returned only once every check has passed, so a caller gets no half-read
// result.
ChannelSettings channelSettingsFromJson(const json& record) {
  const Fields top(record, "channel");
  top.only({"kind", "seed", "ebn0_db", "esn0_db", "snr_db", "noise_variance", "frequency_unit",
            "stages"});
  ChannelSettings settings;
  settings.seed = top.whole("seed");
  for (const Named<NoiseReference>& row : REFERENCE_NAMES) {
    const std::string key = levelKey(row.value);
    if (!top.has(key.c_str())) continue;
    if (settings.noise.level) refuse("channel", "gives more than one noise level");
    settings.noise.level = NoiseLevel{row.value, top.number(key.c_str())};
  }
  // With a level but no variance, number() refuses the record: the variance is not worked out from
  // the level here.
  if (top.has("noise_variance") || settings.noise.level) {
    settings.noise.variance = top.number("noise_variance");
  }
  const bool staged = top.has("stages") || top.has("frequency_unit");
  if (staged && top.text("frequency_unit") != "cycles per sample") {
    refuse("channel frequency_unit", "is not \"cycles per sample\"");
  }
  size_t next = 0;  // the first place in STAGE_ORDER a stage may still take
  // The conditional yields a temporary copy of the array, which the loop keeps alive, so the
  // references the readers below hold stay good.
  for (const json& item : staged ? top.array("stages") : json::array()) {
    const Fields stage(item, "channel stage");
    const std::string name = stage.text("stage");
    // Searching from `next` on refuses repeats and wrong order together: after "carrier", third in
    // the order, `next` is 3, so neither "clock" nor a second "carrier" is found.
    size_t place = next;
    while (place < std::size(STAGE_ORDER) && stageName(STAGE_ORDER[place]) != name) ++place;
    if (place == std::size(STAGE_ORDER)) {
      refuse("channel stage", "\"" + name + "\" is unknown, repeated or out of order");
    }
    // A second reader over the same object, so that messages name the stage, as in "channel stage
    // clock ppm".
    readStage(Fields(item, std::string("channel stage ") + name), STAGE_ORDER[place], settings);
    next = place + 1;
  }
  validate(settings);
  // The kind is worked out afresh and not taken on the record's word: an "impaired" record whose
  // one stage is a clock with ppm 0 and delay 0, and no noise, makes "none" and is refused.
  if (top.text("kind") != kindOf(settings)) {
    refuse("channel kind", "\"" + top.text("kind") + "\" is not \"" +
                               std::string(kindOf(settings)) +
                               "\", what the record's settings make");
  }
  return settings;
}

}  // namespace qfchannel
