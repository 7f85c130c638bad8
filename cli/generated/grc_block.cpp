/*
 * Writes the YAML description of a GNU Radio Companion block by filling a fixed template. Helpers
 * turn the scheme table, the dialog parameter rows and the pulse defaults into texts, some of them
 * whole parameter entries with their indentation, others bare values for a place the template has
 * already laid out. grcBlockDescription pairs each text with its placeholder and has the template
 * filled. Names, defaults and setter calls thus follow the tables, while the entries written out
 * in the template have to be kept in step by hand.
 */
#include "cli/generated/grc_block.h"

#include <cctype>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "cli/generated/text_template.h"
#include "cli/options/scheme_lists.h"
#include "engine/dialog_param_rows.h"
#include "shaping/pulse.h"
#include "shaping/shaped_model.h"

namespace qfcli {
namespace {

// The description with a @NAME@ in place of each text that comes from the schemes' rows.
// clang-format off
constexpr std::string_view TEMPLATE = R"(id: quarnelflux_modulator
label: quarnelflux Modulator
category: '[quarnelflux]'
flags: [ python ]

parameters:
-   id: item_type
    label: Input Type
    dtype: enum
    default: float
    options: [float, byte]
    hide: part
@SCHEME_PARAMETER@
-   id: m_ary
    label: M-ary Number
    dtype: raw
    default: 'None'
-   id: input_type
    label: Input
    dtype: enum
    default: @INPUT_TYPE@
    options: ["'bit'", "'integer'"]
    option_labels: [Bits, Symbol indices]
-   id: ordering
    label: Bit Ordering
    dtype: enum
    default: @ORDERING@
    options: ["'binary'", "'gray'"]
    option_labels: [Binary, Gray]
    hide: ${ 'part' if input_type == "'integer'" else 'none' }
-   id: power_type
    label: Power Type
    dtype: enum
    default: @POWER_TYPE@
    options: ["'min_distance'", "'average'", "'peak'"]
    option_labels: [Min. distance, Average power, Peak power]
-   id: min_distance
    label: Min. Distance
    dtype: real
    default: '@MIN_DISTANCE@'
    hide: ${ 'none' if power_type == "'min_distance'" else 'part' }
-   id: avg_power
    label: Average Power
    dtype: real
    default: '@AVG_POWER@'
    hide: ${ 'none' if power_type == "'average'" else 'part' }
-   id: peak_power
    label: Peak Power
    dtype: real
    default: '@PEAK_POWER@'
    hide: ${ 'none' if power_type == "'peak'" else 'part' }
-   id: phase_offset
    label: Phase Offset (rad)
    dtype: real
    default: '@PHASE_OFFSET@'
-   id: samples_per_symbol
    label: Samples per Symbol
    dtype: int
    default: '@SAMPLES_PER_SYMBOL@'
@PULSE_PARAMETER@
-   id: rolloff
    label: Roll-off
    dtype: real
    default: '@ROLLOFF@'
    hide: ${ 'none' if pulse in ("'rrc'", "'rc'") else 'all' }
-   id: bt
    label: BT
    dtype: real
    default: '@BT@'
    hide: ${ 'none' if pulse == "'gaussian'" else 'all' }
-   id: span
    label: Span (symbols)
    dtype: raw
    default: 'None'
    hide: ${ 'all' if pulse == "'rect'" else 'part' }
-   id: constellation
    label: Constellation
    dtype: complex_vector
    default: '@CONSTELLATION@'
    hide: ${ 'none' if scheme == @GIVEN_NAME@ else 'part' }
-   id: frame_based
    label: Frame Setting
    dtype: enum
    default: 'True'
    options: ['True', 'False']
    option_labels: [Frame-based, Sample-based]
-   id: frame_length
    label: Frame Length
    dtype: raw
    default: 'None'
-   id: module
    label: Block Module
    dtype: raw
    default: 'None'
    hide: part

asserts:
- ${ pulse == "'rect'" or samples_per_symbol >= @MIN_SHAPED_SPS@ }

inputs:
-   domain: stream
    dtype: ${ item_type }

outputs:
-   domain: stream
    dtype: complex

templates:
    imports: import quarnelflux.gr
    make: |-
        quarnelflux.gr.modulator(${scheme}, ${m_ary}, input_type=${input_type},
            ordering=${ordering}, power_type=${power_type}, min_distance=${min_distance},
            avg_power=${avg_power}, peak_power=${peak_power}, phase_offset=${phase_offset},
            samples_per_symbol=${samples_per_symbol}, constellation=${constellation},
            frame_based=${frame_based}, frame_length=${frame_length}, module=${module},
            pulse=${pulse}, rolloff=${rolloff}, bt=${bt}, span=${span},
            item_type='${item_type}')
    callbacks:
@CALLBACKS@

documentation: |-
    Bits or symbol indices in, complex baseband samples out: N samples for every symbol (2N for @DELAYED_LABEL@), the same as qfmod modulate --format cf32, bit for bit.

    M-ary Number: points of the constellation; None takes @M_ARY_DEFAULTS@.

    Pulse: Rect is the block's hold of N samples; a shaped pulse runs the block at one sample a symbol and filters it up to N, the taps scaled so that the average power stays the constellation's. Symbol j's pulse peaks at sample j N + D, D = span N / 2 rounded up (span N for @DELAYED_LABEL@, whose quadrature branch is shaped half a symbol late). A shaped pulse needs Samples per Symbol of @MIN_SHAPED_SPS@ or more (the block refuses fewer: give more samples a symbol, or Rect). Span: the filter's length in symbols; None takes @SPAN_DEFAULTS@.

    Frame Length: input values per frame; None takes one symbol a frame (floor(log2 M) bits, or one index). A partial frame at the end of the stream gives no samples, which the block says on its log.

    Constellation: the points of the @GIVEN_LABEL@ scheme, in index order.

    Block Module: the quarnelflux.so to load; None takes the one installed with the Python package.

    Scheme (within its family), Bit Ordering, the power settings, Phase Offset and Constellation (as many points) can change while the flowgraph runs; the block refuses a change of the others.

    A block error (such as a bit that is not 0 or 1) is logged with the block's message, the samples of the frames before it are delivered, and the stream ends; the block's error() returns the message afterwards.

    help(quarnelflux.gr.modulator) in Python has the details.

file_format: 1
)";
// clang-format on

// A code name as Python spells it ("_" for "-"), quoted for the description.
std::string pythonName(std::string_view name) {
  // The two layers of quotes have different readers: YAML takes off the double ones, and the
  // single ones remain to make the value a Python string. A name a-b becomes "'a_b'", the same
  // form that the hide expressions in the template compare with.
  std::string text = "\"'";
  for (char c : name) text += c == '-' ? '_' : c;
  return text + "'\"";
}

// "Rect", "RRC", "RC", "Gaussian": a pulse's name as a label.
std::string pulseLabel(std::string_view name) {
  if (name == "gaussian") return "Gaussian";
  std::string label(name);
  // Names other than gaussian and rect are taken as initials and put in capitals whole, so a pulse
  // with an ordinary word for a name needs a branch of its own.
  if (name != "rect") {
    // toupper is undefined for a negative char, hence the step through unsigned char.
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else {
    label[0] = 'R';
  }
  return label;
}

// Reads just the first default, which suits single-valued parameters; the row must have at least
// one. The constellation's points are read in full by constellationDefault.
double defaultOf(int index) {
  return qfengine::dialogParamRows()[index].defaultValues[0];
}

std::string schemeParameter() {
  std::string options;
  std::string labels;
  // Companion matches options with option_labels by position, so both lists grow in the same loop.
  // The codes index SCHEME_TRAITS directly, from SCHEME_PSK up to and including LAST_SCHEME.
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    options += (code == SCHEME_PSK ? "" : ", ") + pythonName(SCHEME_TRAITS[code].name);
    labels += (code == SCHEME_PSK ? "" : ", ") + std::string(SCHEME_TRAITS[code].label);
  }
  // The rows hold defaults as doubles, so the code is converted back before it can serve as an
  // index.
  const auto defaultScheme = static_cast<int32_t>(defaultOf(PARAM_MOD_SCHEME));
  // The entry brings its own indentation and ends without a newline, because its placeholder has a
  // template line to itself.
  return "-   id: scheme\n    label: Scheme\n    dtype: enum\n    default: " +
         pythonName(SCHEME_TRAITS[defaultScheme].name) + "\n    options: [" + options +
         "]\n    option_labels: [" + labels + "]";
}

// "4 for OQPSK and 16 otherwise": the fixed sizes, then the parameter's default.
std::string mAryDefaults() {
  std::string text;
  for (int32_t code = SCHEME_PSK; code <= LAST_SCHEME; ++code) {
    const SchemeTraits& row = SCHEME_TRAITS[code];
    // Schemes with fixedPoints of 0 have no size of their own and fall under the closing
    // "otherwise". Each fixed one leaves " and " behind it, so the text reads on into the default
    // whether there are several, one or none.
    if (row.fixedPoints > 0) {
      text += std::to_string(row.fixedPoints) + " for " + std::string(row.label) + " and ";
    }
  }
  return text + std::to_string(static_cast<int32_t>(defaultOf(PARAM_M_ARY))) + " otherwise";
}

// Gives pythonName the shape that listedSchemes calls, a function from a table row to text.
std::string pythonNameOf(const SchemeTraits& row) {
  return pythonName(row.name);
}

// Picks the scheme that the documentation text names as giving 2N samples a symbol instead of N.
bool delayed(const SchemeTraits& row) {
  return row.periodsPerSymbol() == 2;
}

// The template's hide test for the constellation compares scheme with the resulting list as if it
// were one value, so it relies on a single row having this set.
bool pointsGiven(const SchemeTraits& row) {
  return row.pointsGiven;
}

// A setter call for each parameter the block takes a new value of during a run, by its Python
// keyword: the two parts of the points are the one keyword constellation.
std::string callbacks() {
  std::string text;
  std::string last;
  for (const qfengine::DialogParamRow& row : qfengine::dialogParamRows()) {
    // A parameter that is fixed during a run gets no setter call; Companion would otherwise try to
    // change it in a live flowgraph.
    if (!row.changesWhileRunning) continue;
    std::string name;
    for (char c : row.option) name += c == '-' ? '_' : c;
    if (name == "const_real" || name == "const_imag") name = "constellation";
    // Only the previous name is remembered, so the rows of the real and imaginary parts must be
    // neighbours, among those that can change, to give one set_constellation call.
    if (name == last) continue;
    last = name;
    if (!text.empty()) text += "\n";
    // An option spelled phase-offset becomes set_phase_offset(${phase_offset}). Companion puts the
    // parameter's value in place of the ${...} part, and the leading blanks line the item up under
    // the template's callbacks key.
    text.append("    - set_").append(name).append("(${").append(name).append("})");
  }
  return text;
}

std::string pulseParameter() {
  std::string options;
  std::string labels;
  // As with the schemes, one loop fills both lists so that a label stays at its option's position.
  for (const std::string_view name : qfshaping::pulseNames()) {
    options += (options.empty() ? "" : ", ") + pythonName(name);
    labels += (labels.empty() ? "" : ", ") + pulseLabel(name);
  }
  // The default shape is read from a default-constructed Pulse, so it follows that type's own
  // initial value.
  return "-   id: pulse\n    label: Pulse\n    dtype: enum\n    default: " +
         pythonName(qfshaping::pulseName(qfshaping::Pulse{}.shape)) + "\n    options: [" + options +
         "]\n    option_labels: [" + labels + "]";
}

// "10 for rrc and rc, 4 for gaussian".
std::string spanDefaults() {
  std::string text;
  for (const std::string_view name : qfshaping::pulseNames()) {
    // The result is dereferenced unchecked, which holds as long as parsePulseShape accepts every
    // name that pulseNames lists.
    const int span = qfshaping::defaultSpan(*qfshaping::parsePulseShape(name));
    // A pulse whose default span is 0 is left out. Each of the others gets an entry of its own
    // even where spans are equal: 10 for both rrc and rc reads "10 for rrc, 10 for rc".
    if (span > 0)
      text += (text.empty() ? "" : ", ") + std::to_string(span) + " for " + std::string(name);
  }
  return text;
}

std::string number(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros: 2.0 prints as 2 and 0.35 as 0.35. A
  // default that needs more digits would be rounded in the description.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A real default as a Python float literal: 2.0, 0.35.
std::string floatLiteral(double value) {
  std::string text = number(value);
  // A point or an exponent already makes the text a float in Python, and the n catches nan and
  // inf; only a bare integer such as 2 gets the ".0".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// The default code's name, quoted as Python spells it.
std::string codeDefault(int index) {
  const auto code = static_cast<int32_t>(defaultOf(index));
  for (const qfengine::CodeName& name : qfengine::dialogParamRows()[index].codes) {
    if (name.code == code) return pythonName(name.name);
  }
  // A code without a name in the row is written as its plain number.
  return number(code);
}

// The default points as a Python list of complex numbers: [1, 1j, -1, -1j].
std::string constellationDefault() {
  const std::span<const double> re = qfengine::dialogParamRows()[PARAM_CONST_REAL].defaultValues;
  const std::span<const double> im = qfengine::dialogParamRows()[PARAM_CONST_IMAG].defaultValues;
  std::string text;
  // Points are made only as far as both parts have values, so lists of unequal length are cut to
  // the shorter.
  for (size_t i = 0; i < re.size() && i < im.size(); ++i) {
    std::string point;
    // Tested first, so the origin is written as 0 and not as 0j.
    if (im[i] == 0.0) {
      point = number(re[i]);
    } else if (re[i] == 0.0) {
      point = number(im[i]) + "j";
    } else {
      // A negative imaginary part brings its own minus sign, so a plus is added only for the
      // others: 0.5 and -0.5 give (0.5-0.5j), 0.5 and 0.5 give (0.5+0.5j). The brackets keep the
      // sum together as one list element.
      point.append("(").append(number(re[i])).append(im[i] < 0.0 ? "" : "+");
      point.append(number(im[i])).append("j)");
    }
    text += (text.empty() ? "" : ", ") + point;
  }
  return "[" + text + "]";
}

}  // namespace

std::string grcBlockDescription() {
  // Every placeholder in TEMPLATE needs an entry here. The real-valued dialog defaults go through
  // floatLiteral, while samples per symbol goes through number because its entry has dtype int,
  // where 8.0 would not do. Entries made by pythonName carry their own quotes; the plain numbers
  // and the constellation rely on the quotes around their placeholder.
  const TemplateField fields[] = {
      {"@SCHEME_PARAMETER@", schemeParameter()},
      {"@CALLBACKS@", callbacks()},
      {"@M_ARY_DEFAULTS@", mAryDefaults()},
      {"@DELAYED_LABEL@", listedSchemes(delayed, schemeLabel)},
      {"@GIVEN_NAME@", listedSchemes(pointsGiven, pythonNameOf)},
      {"@GIVEN_LABEL@", listedSchemes(pointsGiven, schemeLabel)},
      {"@PULSE_PARAMETER@", pulseParameter()},
      {"@ROLLOFF@", number(qfshaping::Pulse{}.rolloff)},
      {"@BT@", number(qfshaping::Pulse{}.bt)},
      {"@SPAN_DEFAULTS@", spanDefaults()},
      {"@MIN_SHAPED_SPS@", std::to_string(qfshaping::MIN_SHAPED_SAMPLES_PER_SYMBOL)},
      {"@INPUT_TYPE@", codeDefault(PARAM_INPUT_TYPE)},
      {"@ORDERING@", codeDefault(PARAM_ORDERING)},
      {"@POWER_TYPE@", codeDefault(PARAM_POWER_TYPE)},
      {"@MIN_DISTANCE@", floatLiteral(defaultOf(PARAM_MIN_DISTANCE))},
      {"@AVG_POWER@", floatLiteral(defaultOf(PARAM_AVG_POWER))},
      {"@PEAK_POWER@", floatLiteral(defaultOf(PARAM_PEAK_POWER))},
      {"@PHASE_OFFSET@", floatLiteral(defaultOf(PARAM_PHASE_OFFSET))},
      {"@SAMPLES_PER_SYMBOL@", number(defaultOf(PARAM_SAMPLES_PER_SYMBOL))},
      {"@CONSTELLATION@", constellationDefault()},
  };
  return filledTemplate(std::string(TEMPLATE), fields);
}

}  // namespace qfcli
